#include "vq/qel/RefCounted.h"

namespace vq {
namespace qel {

RefCountedThreadSafePolicy::~RefCountedThreadSafePolicy() = default;

} // namespace qel
} // namespace vq
