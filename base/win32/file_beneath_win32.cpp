// Windows: the confined open. The file is opened as usual (reparse points
// followed), then the final path of the open handle is compared with the
// final path of the root: whatever a symbolic link or junction on the way
// did, the handle that is read is the one that was checked. Only files on
// disk that are not folders are served (no devices, pipes or consoles).
#include "base/file_beneath.h"

#include <windows.h>

#include <string>

#include "base/win32/com_stream_win32.h"

namespace {

// The platform stream over an open file handle; the handle was checked, so
// the stream must read that very handle rather than open the path again.
class HandleStream final : public IStream {
public:
    explicit HandleStream(HANDLE file) : file_(file) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_ISequentialStream) || IsEqualIID(id, IID_IStream)) {
            *object = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = ::InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE Read(void* into, ULONG count, ULONG* read) override {
        DWORD got = 0;
        const BOOL ok = ::ReadFile(file_, into, count, &got, nullptr);
        if (read) *read = got;
        if (!ok) return HRESULT_FROM_WIN32(::GetLastError());
        return got < count ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG* written) override {
        if (written) *written = 0;
        return STG_E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        LARGE_INTEGER now {};
        if (!::SetFilePointerEx(file_, move, &now, origin)) return STG_E_INVALIDFUNCTION;
        if (position) position->QuadPart = static_cast<ULONGLONG>(now.QuadPart);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* info, DWORD) override {
        if (!info) return STG_E_INVALIDPOINTER;
        *info = {};
        LARGE_INTEGER size {};
        if (!::GetFileSizeEx(file_, &size)) return STG_E_ACCESSDENIED;
        info->type = STGTY_STREAM;
        info->cbSize.QuadPart = static_cast<ULONGLONG>(size.QuadPart);
        info->grfMode = STGM_READ | STGM_SHARE_DENY_WRITE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream** copy) override {
        if (copy) *copy = nullptr;
        return E_NOTIMPL;
    }

private:
    ~HandleStream() { ::CloseHandle(file_); }
    HANDLE file_;
    LONG references_ = 1;
};

std::wstring finalPathOf(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
}

std::wstring finalPathOfFolder(const std::wstring& folder) {
    const HANDLE handle = ::CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    std::wstring path = finalPathOf(handle);
    ::CloseHandle(handle);
    return path;
}

// Case is ignored as the file system ignores it.
bool isBeneath(const std::wstring& path, std::wstring root) {
    while (!root.empty() && root.back() == L'\\') root.pop_back();
    if (root.empty() || path.size() <= root.size() + 1 || path[root.size()] != L'\\') return false;
    return ::CompareStringOrdinal(path.c_str(), static_cast<int>(root.size()), root.c_str(),
                                  static_cast<int>(root.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

StreamRef openFileBeneath(std::u16string_view root, std::u16string_view relative) {
    const std::wstring rootText(root.begin(), root.end());
    std::wstring path = rootText;
    path += L'\\';
    path.append(relative.begin(), relative.end());
    // Others may read while the browser reads, but neither write nor delete.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION info {};
    const bool regular = ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
                         !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    if (!regular || !isBeneath(finalPathOf(file), finalPathOfFolder(rootText))) {
        ::CloseHandle(file);
        return nullptr;
    }
    return adoptComStream(new HandleStream(file));
}
