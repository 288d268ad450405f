/*
 * Carries streams between COM and ByteStream. A file stream opened here passes its reference
 * through adoptComStream to a ComStream, which holds it until destroyed. In the other direction
 * comStreamFor unwraps such an object, or copies the bytes of a different kind of stream into
 * memory.
 */
#include "base/win32/com_stream_win32.h"

#include <windows.h>
#include <shlwapi.h>

#include <string>
#include <vector>

namespace {

class ComStream : public ByteStream {
public:
    // Takes the reference over without AddRef; the destructor's Release matches it. The pointer
    // must not be null, which adoptComStream sees to.
    explicit ComStream(IStream* stream) : stream_(stream) {}
    ~ComStream() override { stream_->Release(); }
    std::size_t read(void* into, std::size_t count) override {
        ULONG got = 0;
        // ULONG is narrower than a 64-bit size_t, so a huge request is capped and comes back
        // short.
        const ULONG want = count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<ULONG>(count);
        // A failed read looks like the end of the stream to the caller.
        if (FAILED(stream_->Read(into, want, &got))) return 0;
        return got;
    }
    bool seek(std::uint64_t position) override {
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(position);
        return SUCCEEDED(stream_->Seek(to, STREAM_SEEK_SET, nullptr));
    }
    IStream* platformStream() const { return stream_; }
    bool size(std::uint64_t& bytes) const override {
        STATSTG info = {};
        // STATFLAG_NONAME spares a name string that would have to be freed.
        if (FAILED(stream_->Stat(&info, STATFLAG_NONAME))) return false;
        bytes = info.cbSize.QuadPart;
        return true;
    }

private:
    IStream* stream_;
};

}  // namespace

StreamRef adoptComStream(IStream* stream) {
    if (!stream) return nullptr;
    return std::make_shared<ComStream>(stream);
}

IStream* comStreamFor(ByteStream& stream) {
    if (auto* com = dynamic_cast<ComStream*>(&stream)) {
        // Both sides now share one stream, its position included.
        com->platformStream()->AddRef();
        return com->platformStream();
    }
    const std::vector<unsigned char> bytes = readAll(stream);
    return ::SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
}

StreamRef openFileStream(std::u16string_view path) {
    const std::u16string text(path);
    IStream* stream = nullptr;
    const HRESULT result =
        ::SHCreateStreamOnFileEx(reinterpret_cast<const wchar_t*>(text.c_str()), STGM_READ | STGM_SHARE_DENY_WRITE,
                                 FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, &stream);
    if (FAILED(result)) return nullptr;
    return adoptComStream(stream);
}
