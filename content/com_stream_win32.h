// Windows: the platform's IStream behind the portable ByteStream.
#pragma once

#include <objidl.h>

#include "content/byte_stream.h"

// Takes over the caller's reference to stream.
StreamRef adoptComStream(IStream* stream);
