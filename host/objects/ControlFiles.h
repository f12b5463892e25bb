#pragma once
// The stand-in's control files (.ctl): key=value lines, '#' starts a comment.
//   type=double                  boolean, i8..u64, double, string, fixedPoint
//   signed=1 wordLength=16 integerWordLength=8    fixed-point parameters
//   name=Speed                   the data type's own name (host type name)
//   label=Speed control          the control's label, handed back as its name
//   attribute.NAME=1             a 32-bit attribute of the data type
//   imageDepth=24 imageWidth=2 imageHeight=1 imageBytes=0a141e28323c
//                                the image the host draws for the type (hex bytes,
//                                made up with zeros to its size)
// A file that cannot be read, that says nothing understood, or whose image is
// larger than a control file could hold, is refused.
#include <cstdint>

#include "hostlink/HostTypes.h"

namespace tsvhost {

// 0, or ZTRT_ERR_NOT_FOUND (unreadable) or ZTRT_ERR_ARGUMENT (not a control).
// The type is freed with ZtVariantDestroy, the label with DSDisposeHandle.
int loadControlFile(const char* path, ZtVariant** type, HostTextHandle* label);

// The image of the type: the one its own control file gave (the type and its
// copies carry it), else a picture of the control drawn for its kind. The
// bytes are host memory (DSDisposePtr).
int controlTypeImage(ZtVariant* type, int* depth, std::uint8_t** pixels, int* width, int* height);

} // namespace tsvhost
