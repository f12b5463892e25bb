// The shared object's own translation unit. Everything it exports comes from
// the archives linked in whole: the six C entry points and the type
// information that modules share.
namespace {
[[maybe_unused]] const char moduleName[] = "tarsivel";
}
