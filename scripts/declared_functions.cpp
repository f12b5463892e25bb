// Reads clang's JSON dump of a translation unit (-Xclang -ast-dump=json) on
// standard input and writes, on standard output, a C++ source that takes the
// address of every function that a header below DIR declares and that the unit
// defines nowhere (not inline, not a template, not deleted or defaulted, not
// pure), by its linkage name: linking that source into a plug-in shows whether
// the package provides every such function. Fails when the input is not such
// a dump.
//
//     declared_functions DIR <dump.json >declared.cpp
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

class Input {
public:
    int peek()
    {
        if (pos_ == size_) {
            size_ = std::fread(buffer_, 1, sizeof buffer_, stdin);
            pos_ = 0;
            if (size_ == 0)
                return EOF;
        }
        return static_cast<unsigned char>(buffer_[pos_]);
    }
    int get()
    {
        const int c = peek();
        if (c != EOF)
            ++pos_;
        return c;
    }
    int next()
    {
        while (std::strchr(" \t\r\n", peek()) && peek() != EOF)
            get();
        return peek();
    }
    void expect(char c)
    {
        if (next() != c)
            throw std::runtime_error(std::string("expected '") + c + "'");
        get();
    }

private:
    char buffer_[1 << 16];
    std::size_t pos_ = 0;
    std::size_t size_ = 0;
};

bool isFunction(const std::string& kind)
{
    return kind == "FunctionDecl" || kind == "CXXMethodDecl" || kind == "CXXConstructorDecl"
        || kind == "CXXDestructorDecl" || kind == "CXXConversionDecl";
}

// Nothing below these is an ordinary function that a plug-in links to:
// templates are instantiated where they are used (their instantiations are
// dumped under them), a local class lives in its function's body.
bool hidesFunctions(const std::string& kind)
{
    return isFunction(kind) || kind == "FunctionTemplateDecl" || kind == "ClassTemplateDecl"
        || kind == "ClassTemplatePartialSpecializationDecl" || kind == "VarTemplateDecl"
        || kind == "TypeAliasTemplateDecl" || kind == "LambdaExpr";
}

struct Node {
    std::string id;
    std::string kind;
    std::string access;
    bool inDir = false;
    std::string mangledName;
    std::string storageClass;
    bool definedHere = false; // inline, constexpr, deleted, defaulted, pure or implicit
    bool body = false;
};

class Dump {
public:
    explicit Dump(std::string dir) : dir_(std::move(dir)) {}

    void read()
    {
        node(0, "public");
        if (in_.next() != EOF)
            throw std::runtime_error("text after the dump");
        if (filesInDir_ == 0)
            throw std::runtime_error("it holds no declaration from " + dir_);
    }

    // A private one counts only where code in the unit calls it: a plug-in
    // reaches it only through such code (a private slot of the meta-object's
    // own is called by the library alone).
    std::vector<std::string> undefined() const
    {
        std::set<std::string> names;
        for (const auto& [id, name] : declared_)
            if (!defined_.count(name))
                names.insert(name);
        for (const auto& [id, name] : private_)
            if (!defined_.count(name) && referenced_.count(id))
                names.insert(name);
        return std::vector<std::string>(names.begin(), names.end());
    }

private:
    std::string string()
    {
        in_.expect('"');
        std::string text;
        for (int c = in_.get(); c != '"'; c = in_.get()) {
            if (c == EOF)
                throw std::runtime_error("unterminated string");
            if (c == '\\')
                c = in_.get();
            text += static_cast<char>(c);
        }
        return text;
    }

    // true, false, null or a number, as text.
    std::string literal()
    {
        std::string text;
        while (std::strchr(",}] \t\r\n", in_.peek()) == nullptr && in_.peek() != EOF)
            text += static_cast<char>(in_.get());
        if (text.empty())
            throw std::runtime_error("expected a value");
        return text;
    }

    // Reads an array ('[') or an object ('{'), calling `each` to read every
    // element or member.
    template <class Each>
    void sequence(char open, char close, Each each)
    {
        in_.expect(open);
        if (in_.next() == close) {
            in_.get();
            return;
        }
        do
            each();
        while (comma(close));
    }

    template <class Each>
    void elements(Each each)
    {
        sequence('[', ']', each);
    }

    // Hands each member's key to `each`, which reads its value.
    template <class Each>
    void members(Each each)
    {
        sequence('{', '}', [&] {
            const std::string key = string();
            in_.expect(':');
            each(key);
        });
    }

    // Any value. A location's "file" holds for the locations after it until
    // the next one: the dump names a file only when it changes, and never
    // counts the file that a location was included from.
    std::string value(bool includedFrom = false)
    {
        switch (in_.next()) {
        case '"':
            return string();
        case '[':
            elements([&] { value(includedFrom); });
            return std::string();
        case '{':
            members([&](const std::string& key) {
                if (key == "file" && !includedFrom)
                    file_ = below(string());
                else
                    value(includedFrom || key == "includedFrom");
            });
            return std::string();
        default:
            return literal();
        }
    }

    bool comma(char close)
    {
        const int c = in_.next();
        in_.get();
        if (c == ',')
            return true;
        if (c != close)
            throw std::runtime_error(std::string("expected ',' or '") + close + "'");
        return false;
    }

    // Whether a file of the dump lies below the folder.
    bool below(const std::string& file)
    {
        auto known = files_.find(file);
        if (known == files_.end()) {
            char* real = realpath(file.c_str(), nullptr);
            const bool inside = real && std::strncmp(real, dir_.c_str(), dir_.size()) == 0;
            std::free(real);
            known = files_.emplace(file, inside).first;
            filesInDir_ += inside;
        }
        return known->second;
    }

    // One node of the tree, declared with `access` when it is a class member.
    Node node(int hidden, const std::string& access)
    {
        Node n;
        std::string tag;
        members([&](const std::string& key) {
            if (key == "id") {
                n.id = string();
            } else if (key == "kind") {
                n.kind = string();
            } else if (key == "access") {
                n.access = string();
            } else if (key == "tagUsed") {
                tag = string();
            } else if (key == "referencedMemberDecl") {
                referenced_.insert(string());
            } else if (key == "referencedDecl") {
                referenced_.insert(reference());
            } else if (key == "loc") {
                value();
                n.inDir = file_;
            } else if (key == "mangledName") {
                n.mangledName = string();
            } else if (key == "storageClass") {
                n.storageClass = string();
            } else if (key == "isImplicit" || key == "inline" || key == "constexpr" || key == "pure"
                       || key == "explicitlyDeleted" || key == "explicitlyDefaulted") {
                if (value() != "false")
                    n.definedHere = true;
            } else if (key == "inner") {
                const int inside = hidden + (hidesFunctions(n.kind) ? 1 : 0);
                // Members of a class are private until an access specifier says otherwise.
                std::string memberAccess = tag == "class" ? "private" : "public";
                elements([&] {
                    const Node child = node(inside, memberAccess);
                    n.body = n.body || child.kind == "CompoundStmt" || child.kind == "CXXTryStmt";
                    if (child.kind == "AccessSpecDecl")
                        memberAccess = child.access;
                });
            } else {
                value();
            }
        });

        if (isFunction(n.kind) && !n.mangledName.empty()) {
            if (n.body)
                defined_.insert(n.mangledName);
            else if (hidden == 0 && !n.definedHere && n.inDir
                     && !(n.kind == "FunctionDecl" && n.storageClass == "static"))
                (access == "private" ? private_ : declared_).emplace(n.id, n.mangledName);
        }
        return n;
    }

    // The id of the declaration that an expression names.
    std::string reference()
    {
        std::string id;
        members([&](const std::string& key) {
            if (key == "id")
                id = string();
            else
                value();
        });
        return id;
    }

    Input in_;
    std::string dir_;
    bool file_ = false; // the locations being read are below the folder
    std::map<std::string, bool> files_;
    int filesInDir_ = 0;
    std::set<std::pair<std::string, std::string>> declared_; // id, linkage name
    std::set<std::pair<std::string, std::string>> private_;
    std::set<std::string> defined_;
    std::set<std::string> referenced_;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: declared_functions DIR <dump.json >declared.cpp\n");
        return 2;
    }
    char* real = realpath(argv[1], nullptr);
    if (!real) {
        std::fprintf(stderr, "declared_functions: no folder %s\n", argv[1]);
        return 2;
    }
    const std::string dir = std::string(real) + "/";
    std::free(real);
    Dump dump(dir);
    try {
        dump.read();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "declared_functions: reading the dump: %s\n", error.what());
        return 1;
    }
    const std::vector<std::string> names = dump.undefined();
    std::printf("// Every function that the headers below %s declare and do not define.\n", dir.c_str());
    std::printf("extern \"C\" {\n");
    for (std::size_t i = 0; i < names.size(); ++i)
        std::printf("void declared_%zu() __asm__(\"%s\");\n", i, names[i].c_str());
    std::printf("__attribute__((visibility(\"default\"))) void (*declared_functions[])() = {\n");
    for (std::size_t i = 0; i < names.size(); ++i)
        std::printf("    declared_%zu,\n", i);
    std::printf("    nullptr,\n};\n}\n");
    return 0;
}
