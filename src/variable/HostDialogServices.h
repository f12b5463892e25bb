#pragma once
// The host's dialog services, asked of ShowTarsivel's first argument.
#include "variable/HostTypes.h"
#include "vq/qel/Export.h"
#include "win/types.h"

namespace vq::variable {

// {A1D0CB66-60C6-47D3-8BB2-BA8D149D7E4E}
inline constexpr win::IID IID_HostDialogServices = {
    0xA1D0CB66u, 0x60C6u, 0x47D3u, {0x8Bu, 0xB2u, 0xBAu, 0x8Du, 0x14u, 0x9Du, 0x7Eu, 0x4Eu}};

// Makes the library's dialog; the host calls it from createDialog.
using DialogFactory = QDialog* (*)();

class VQ_SHARED HostDialogServices : public win::IUnknown {
public:
    // The host calls the factory and stores its result in *slot.
    virtual win::HRESULT createDialog(DialogFactory factory, QDialog** slot) = 0;
    // The host installs the translation in fileName; flags is 0.
    virtual win::HRESULT loadTranslation(const vq::qel::WChar* fileName, int flags) = 0;
    // *name receives a text that stays the host's; the caller copies it.
    virtual win::HRESULT getHelpSubfolder(vq::qel::WChar** name) = 0;

protected:
    ~HostDialogServices() = default;
};

} // namespace vq::variable
