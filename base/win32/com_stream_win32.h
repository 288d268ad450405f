// Windows: the platform's IStream behind the portable ByteStream.
#pragma once

#include <objidl.h>

#include "base/byte_stream.h"

// Takes over the caller's reference to stream.
StreamRef adoptComStream(IStream* stream);

// The platform stream behind a ByteStream, with a new reference for the
// caller (consumers such as GDI+ want an IStream): the one inside when it
// came from adoptComStream, else a memory stream with a copy of what is left
// to read. Null when no stream can be made.
IStream* comStreamFor(ByteStream& stream);
