/*
 * Packs raw bytes as the model part of a minimal 3MF zip. Two fixed parts declare the content
 * types and point to the model, and libzip writes all three entries when the archive is closed.
 */
#pragma once

#include <zip.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace cwfuzz
{

// Writes a 3MF container whose only model part (3D/3dmodel.model) holds the given bytes,
// every entry stored as it is. False when the container could not be written.
inline bool writeModelPackage(const std::string& path, const void* model, std::size_t size)
{
    static const char* const contentTypes =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"model\" "
        "ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>"
        "</Types>";
    static const char* const rootRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
        "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>";
    int error = 0;
    // Truncating drops the entries of an earlier container at the same path.
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return false;
    const auto add = [zip](const char* name, const void* data, std::size_t length)
    {
        // The final 0 leaves the buffer with the caller: libzip neither copies nor frees it, so
        // model must stay valid until zip_close.
        zip_source_t* source = zip_source_buffer(zip, data, length, 0);
        const zip_int64_t index = source ? zip_file_add(zip, name, source, ZIP_FL_ENC_UTF_8) : -1;
        // A successful zip_file_add takes over the source, so it is freed here only after a
        // failure.
        if (index < 0)
            zip_source_free(source);
        return index >= 0 && zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0) == 0;
    };
    if (!add("[Content_Types].xml", contentTypes, std::strlen(contentTypes)) ||
        !add("_rels/.rels", rootRels, std::strlen(rootRels)) || !add("3D/3dmodel.model", model, size))
    {
        zip_discard(zip);
        return false;
    }
    // The entries' data is read and written here, so a write error shows only in this result.
    return zip_close(zip) == 0;
}

} // namespace cwfuzz
