/*
 * Finds a file's MIME type by scanning a table in order, with a default for unknown extensions.
 */
#include "content/content_types.h"

#include "base/text.h"

std::u16string_view contentTypeFor(std::u16string_view extension) {
    for (const ContentType& row : kContentTypes)
        if (equalsIgnoreCase(row.extension, extension)) return row.mimeType;
    return kDefaultContentType;
}
