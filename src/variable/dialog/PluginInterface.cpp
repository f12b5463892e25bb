/*
 * Ties a plug-in object's life to its wrapper: one reference taken when made, released when
 * destroyed.
 */
#include "variable/dialog/PluginInterface.h"

namespace vq::variable::dialog {

PluginInterface::PluginInterface(vq::qel::IRefCounted* object_, vq::qel::int32 interfaceId_)
    : object(object_), interfaceId(interfaceId_)
{
    object->addRef();
}

PluginInterface::~PluginInterface()
{
    object->release();
}

} // namespace vq::variable::dialog
