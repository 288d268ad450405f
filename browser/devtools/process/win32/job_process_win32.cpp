/*
 * Starts a process on two anonymous pipes and a job object, then moves bytes between those pipes
 * and the main thread. BrowserProcess is the main thread's side; the state it shares with a reader
 * and a writer thread lives in BrowserProcessState. Outgoing bytes go from write() through a
 * locked queue to writeLoop, while incoming bytes go from readLoop through the framer and post()
 * to the handlers. The process is created suspended and resumed only once it is in the job, and
 * the threads start last. Shutdown runs the other way: job first, then the threads are joined.
 */
#include "browser/devtools/process/win32/job_process_win32.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "base/main_loop.h"
#include "browser/devtools/wire/cbor.h"
#include "browser/devtools/wire/devtools_connection.h"

namespace win32browser {

namespace {

// The C runtime's per-descriptor flags in the lpReserved2 block.
constexpr unsigned char kCrtOpen = 0x01, kCrtPipe = 0x08;
// The size asked for each pipe, 1 MiB. One ReadFile takes at most 256 KiB of it, so a longer
// message is gathered by the framer over several reads.
constexpr DWORD kPipeBufferBytes = 1u << 20;
constexpr DWORD kReadChunkBytes = 1u << 18;
// After its pipe ends a browser exits at once; this long we wait for its code.
constexpr DWORD kExitAfterEndMs = 3000;
// Closing the job ends its processes at once; this is only a backstop.
constexpr DWORD kEndAfterJobMs = 5000;

// The cast relies on wchar_t being 16 bits wide on Windows, like char16_t. The pointer lives only
// as long as text is unchanged.
const wchar_t* wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// A handle with the value 0x1A4 becomes "420". An inherited handle has the same value in the
// child, so the number means the same there.
std::u16string decimal(HANDLE handle) {
    const std::string digits = std::to_string(reinterpret_cast<std::uintptr_t>(handle));
    return std::u16string(digits.begin(), digits.end());
}

// Descriptors 0..4: the standard three left to the child's own, 3 and 4 the pipe.
std::vector<unsigned char> crtDescriptorBlock(HANDLE childRead, HANDLE childWrite) {
    const int count = 5;
    const HANDLE handles[count] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, childRead,
                                   childWrite};
    const unsigned char flags[count] = {0, 0, 0, kCrtOpen | kCrtPipe, kCrtOpen | kCrtPipe};
    // The block is a count, then one flag byte per descriptor, then the handles, with no padding:
    // 4 + 5 + 5 * 8 = 49 bytes in a 64-bit build. The handles therefore start at the unaligned
    // offset 9, which is why they are copied with memcpy.
    std::vector<unsigned char> block(sizeof(int) + count + count * sizeof(HANDLE));
    std::memcpy(block.data(), &count, sizeof(int));
    std::memcpy(block.data() + sizeof(int), flags, count);
    std::memcpy(block.data() + sizeof(int) + count, handles, count * sizeof(HANDLE));
    return block;
}

// Nulls the variable after closing, so a later call on the same variable does nothing. The state's
// destructor depends on this for handles already closed elsewhere.
void closeHandle(HANDLE& handle) {
    if (handle && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    handle = nullptr;
}

}  // namespace

// The program is only wrapped in quotes, since a Windows path cannot contain one. An argument goes
// in bare when it is not empty and has no white space or quote; an empty one must become "" or it
// would vanish from the child's list.
std::u16string buildCommandLine(const std::u16string& program, const std::vector<std::u16string>& arguments) {
    std::u16string line = u"\"" + program + u"\"";
    for (const std::u16string& argument : arguments) {
        line += u' ';
        if (!argument.empty() && argument.find_first_of(u" \t\n\v\"") == std::u16string::npos) {
            line += argument;
            continue;
        }
        line += u'"';
        // Counts the backslashes held back until it is known what follows them, as they are
        // special only before a quote. One backslash and a quote inside an argument give 1 * 2 + 1
        // = 3 backslashes and the quote; before an ordinary character the one stays one.
        std::size_t backslashes = 0;
        for (const char16_t c : argument) {
            if (c == u'\\') {
                ++backslashes;
                continue;
            }
            // Backslashes before a quote are doubled, and the quote escaped.
            line.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
            backslashes = 0;
            line += c;
        }
        line.append(backslashes * 2, u'\\');  // the closing quote follows them
        line += u'"';
    }
    return line;
}

// Shared by the owner and both threads. It must be held by a shared_ptr before startThreads or
// post is called, because both take references from it.
class BrowserProcessState : public std::enable_shared_from_this<BrowserProcessState> {
public:
    ~BrowserProcessState() {
        closeHandle(job);
        closeHandle(process);
        closeHandle(writeEnd);
    }

    void startThreads() {
        // Each thread holds a strong reference, so the state outlives its loop whatever the owner
        // does.
        auto self = shared_from_this();
        reader = std::thread([self] { self->readLoop(); });
        writer = std::thread([self] { self->writeLoop(); });
    }

    void readLoop();
    void writeLoop();

    // Runs task on the main thread. The queued task holds only a weak reference and checks
    // detached when it runs, not when it is posted, so a batch already waiting in the main loop is
    // dropped once the owner has gone.
    void post(std::function<void(BrowserProcessState&)> task) {
        std::weak_ptr<BrowserProcessState> weak = weak_from_this();
        postToMainThread([weak, task = std::move(task)] {
            auto self = weak.lock();
            if (self && !self->detached) task(*self);
        });
    }

    ProcessHandlers handlers;
    HANDLE job = nullptr, process = nullptr;
    // After the threads start, readEnd is used and closed by the reader alone, and writeEnd is
    // written to and closed by the writer.
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    DWORD pid = 0;
    std::thread reader, writer;
    // Main thread only: set when the owner goes, so that no handler runs after.
    std::atomic<bool> detached = false;

    // Guards queue, pending, closing and failed. It is not held during a pipe write, so queuing
    // more bytes does not wait for the browser to read.
    std::mutex lock;
    std::condition_variable wake;
    // A message's bytes, or a body read into slices as it is written.
    struct Outgoing {
        std::vector<unsigned char> bytes;
        // A size of 0 marks the piece as plain bytes; otherwise bytes is unused.
        devtools::StreamedBody body;
    };
    std::deque<Outgoing> queue;
    std::size_t pending = 0;  // queued bytes and those of the message being written
    std::condition_variable drained;
    // No new writes are accepted, but the writer still finishes what is in the queue.
    bool closing = false;
    // Set at the first failed write and never reset; later writes are dropped.
    bool failed = false;
};

// The framer lives across reads, so a message cut by the end of one read is completed by the next.
// All whole messages found after one read go out as a single batch.
void BrowserProcessState::readLoop() {
    devtools::CborFramer framer(devtools::kMaxIncomingMessageBytes);
    std::vector<unsigned char> buffer(kReadChunkBytes);
    PipeEnd end;
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(readEnd, buffer.data(), kReadChunkBytes, &got, nullptr) || got == 0) break;
        framer.append(buffer.data(), got);
        std::vector<std::vector<unsigned char>> batch;
        std::vector<unsigned char> message;
        devtools::CborFramer::Result result;
        while ((result = framer.next(message)) == devtools::CborFramer::Result::Message)
            batch.push_back(std::move(message));
        // Posted before the Broken check, so whole messages ahead of the bad bytes still reach the
        // handler.
        if (!batch.empty())
            post([batch = std::move(batch)](BrowserProcessState& self) mutable {
                if (self.handlers.onMessages) self.handlers.onMessages(std::move(batch));
            });
        if (result == devtools::CborFramer::Result::Broken) {
            end.unreadable = true;
            break;
        }
    }
    closeHandle(readEnd);
    // Bad framing says nothing about the process, which may still be running, so there is no wait
    // then and exited stays false. It also stays false when the process outlasts the wait.
    if (!end.unreadable && ::WaitForSingleObject(process, kExitAfterEndMs) == WAIT_OBJECT_0) {
        DWORD code = 0;
        ::GetExitCodeProcess(process, &code);
        end.exited = true;
        end.exitCode = code;
    }
    post([end](BrowserProcessState& self) {
        if (self.handlers.onEnd) self.handlers.onEnd(end);
    });
}

void BrowserProcessState::writeLoop() {
    constexpr std::uint64_t kSliceBytes = 1u << 20;
    // All of bytes into the pipe; false when the pipe broke (nothing more
    // is written then).
    auto writeAll = [this](const std::vector<unsigned char>& bytes) {
        // WriteFile blocks while the pipe is full and may take only part, so the loop goes on from
        // done until all bytes are taken.
        for (std::size_t done = 0; done < bytes.size();) {
            DWORD wrote = 0;
            if (!::WriteFile(writeEnd, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &wrote, nullptr)) {
                // Clearing the queue also drops the body and tail of a message whose head failed.
                // Pending drops to 0, and the loop's notify then wakes a waiting drain(), which
                // sees failed.
                const std::lock_guard<std::mutex> hold(lock);
                failed = true;
                queue.clear();
                pending = 0;
                return false;
            }
            done += wrote;
        }
        const std::lock_guard<std::mutex> hold(lock);
        pending -= bytes.size();
        return true;
    };
    for (;;) {
        Outgoing piece;
        {
            std::unique_lock<std::mutex> hold(lock);
            // Closing alone does not end the loop: queued pieces are still written first. The
            // destructor empties the queue as well, so there the loop ends without writing them.
            wake.wait(hold, [this] { return !queue.empty() || closing; });
            if (queue.empty()) break;  // closing, and everything written
            piece = std::move(queue.front());
            queue.pop_front();
        }
        if (piece.body.size == 0) {
            writeAll(piece.bytes);
        } else {
            // One slice at a time; a body that ends early is filled with
            // zeros, so the message keeps the length its head gave.
            std::vector<unsigned char> slice;
            // A body of 2.5 MiB goes out as slices of 1, 1 and 0.5 MiB. Each slice starts as zeros
            // and is taken off pending once written, so pendingBytes() falls while a long body is
            // under way.
            for (std::uint64_t left = piece.body.size; left > 0;) {
                slice.assign(static_cast<std::size_t>(left < kSliceBytes ? left : kSliceBytes), 0);
                for (std::size_t got = 0; got < slice.size();) {
                    const std::size_t n = piece.body.read(slice.data() + got, slice.size() - got);
                    if (n == 0) break;
                    got += n;
                }
                left -= slice.size();
                if (!writeAll(slice)) break;
            }
        }
        piece = {};  // the body's stream goes here, once written
        drained.notify_all();
    }
    // The browser reads end of input once our end is gone.
    const std::lock_guard<std::mutex> hold(lock);
    closeHandle(writeEnd);
}

// Any failure returns null. The child's pipe ends, the attribute list and the descriptor block are
// needed only until CreateProcessW returns.
std::unique_ptr<BrowserProcess> BrowserProcess::start(const std::u16string& program,
                                                      const std::vector<std::u16string>& arguments,
                                                      ProcessHandlers handlers) {
    auto state = std::make_shared<BrowserProcessState>();
    state->handlers = std::move(handlers);
    HANDLE childRead = nullptr, childWrite = nullptr;
    // The first pipe carries our writes to the child's reads, the second the child's writes to our
    // reads.
    if (!::CreatePipe(&childRead, &state->writeEnd, nullptr, kPipeBufferBytes)) return nullptr;
    if (!::CreatePipe(&state->readEnd, &childWrite, nullptr, kPipeBufferBytes)) {
        closeHandle(childRead);
        return nullptr;
    }
    const auto closeChildEnds = [&] {
        closeHandle(childRead);
        closeHandle(childWrite);
    };
    // Only the child's two ends are inheritable, and only they are handed on.
    ::SetHandleInformation(childRead, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    ::SetHandleInformation(childWrite, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    // The attribute list keeps a pointer to this array rather than a copy, so it must live until
    // the list is deleted.
    HANDLE inherited[2] = {childRead, childWrite};
    // The first call is expected to fail; it only reports how many bytes the list needs.
    SIZE_T listBytes = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listBytes);
    std::vector<unsigned char> listStorage(listBytes);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listStorage.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &listBytes) ||
        !::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                                     nullptr)) {
        closeChildEnds();
        return nullptr;
    }

    std::vector<std::u16string> all = arguments;
    all.push_back(u"--remote-debugging-pipe=cbor");
    all.push_back(u"--remote-debugging-io-pipes=" + decimal(childRead) + u"," + decimal(childWrite));
    // Kept in a variable that can be modified, because CreateProcessW may write into the command
    // line it is given.
    std::u16string line = buildCommandLine(program, all);
    std::vector<unsigned char> descriptors = crtDescriptorBlock(childRead, childWrite);

    STARTUPINFOEXW startup = {};
    // The size of the extended structure, which together with EXTENDED_STARTUPINFO_PRESENT makes
    // the system look at the attribute list.
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.cbReserved2 = static_cast<WORD>(descriptors.size());
    startup.StartupInfo.lpReserved2 = descriptors.data();
    startup.lpAttributeList = list;
    PROCESS_INFORMATION created = {};
    const BOOL started = ::CreateProcessW(wide(program), reinterpret_cast<wchar_t*>(line.data()), nullptr, nullptr,
                                          TRUE, CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                          &startup.StartupInfo, &created);
    ::DeleteProcThreadAttributeList(list);
    // Our copies must go even on success: while we held childWrite open, the reader would never
    // see the end of the stream after the browser exits.
    closeChildEnds();
    if (!started) return nullptr;
    state->process = created.hProcess;
    state->pid = created.dwProcessId;

    // Into the job before it runs a single instruction: nothing it starts escapes.
    state->job = ::CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    // The process is still suspended here, so when the job cannot be set up it is ended without
    // having run.
    if (!state->job ||
        !::SetInformationJobObject(state->job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !::AssignProcessToJobObject(state->job, created.hProcess)) {
        ::TerminateProcess(created.hProcess, 1);
        ::CloseHandle(created.hThread);
        return nullptr;
    }
    ::ResumeThread(created.hThread);
    ::CloseHandle(created.hThread);
    // Last, since the loops use the process and pipe handles without a lock and need them already
    // set.
    state->startThreads();
    return std::unique_ptr<BrowserProcess>(new BrowserProcess(std::move(state)));
}

// Blocks until the processes have ended and both threads are joined. Detaching comes first so that
// the reader's closing onEnd is not delivered.
BrowserProcess::~BrowserProcess() {
    state_->detached = true;
    // Closing the job ends its processes; their pipe ends go with them, which
    // frees both threads.
    closeHandle(state_->job);
    if (::WaitForSingleObject(state_->process, kEndAfterJobMs) != WAIT_OBJECT_0) ::TerminateProcess(state_->process, 1);
    {
        // Both changes are made under one hold, so the writer wakes to an empty queue and leaves
        // its loop. The joins must follow, as destroying a joinable std::thread ends the program.
        const std::lock_guard<std::mutex> hold(state_->lock);
        state_->closing = true;
        state_->queue.clear();
    }
    state_->wake.notify_all();
    state_->writer.join();
    state_->reader.join();
}

std::uint32_t BrowserProcess::processId() const {
    return state_->pid;
}

std::vector<std::uint32_t> BrowserProcess::processIds() const {
    constexpr std::size_t kMostIds = 256;
    constexpr std::size_t kListStart = offsetof(JOBOBJECT_BASIC_PROCESS_ID_LIST, ProcessIdList);
    // Room for 256 ids behind the list's two counters: 8 + 256 * 8 = 2056 bytes in a 64-bit build.
    // When the query fails, the answer is the browser's own id alone.
    std::vector<unsigned char> buffer(kListStart + kMostIds * sizeof(ULONG_PTR));
    if (!state_->job || !::QueryInformationJobObject(state_->job, JobObjectBasicProcessIdList, buffer.data(),
                                                     static_cast<DWORD>(buffer.size()), nullptr))
        return {state_->pid};
    JOBOBJECT_BASIC_PROCESS_ID_LIST header;
    std::memcpy(&header, buffer.data(), kListStart);
    // The list runs past the struct's one-element array: read it from the bytes.
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < header.NumberOfProcessIdsInList && i < kMostIds; ++i) {
        ULONG_PTR id = 0;
        std::memcpy(&id, buffer.data() + kListStart + i * sizeof id, sizeof id);
        out.push_back(static_cast<std::uint32_t>(id));
    }
    return out;
}

// Also drops the bytes after closePipe(), without telling the caller; writeFailed() reports only a
// broken pipe.
void BrowserProcess::write(std::vector<unsigned char> bytes) {
    {
        const std::lock_guard<std::mutex> hold(state_->lock);
        if (state_->failed || state_->closing) return;
        state_->pending += bytes.size();
        state_->queue.push_back({std::move(bytes), {}});
    }
    state_->wake.notify_one();
}

void BrowserProcess::write(std::vector<unsigned char> head, devtools::StreamedBody body,
                           std::vector<unsigned char> tail) {
    {
        const std::lock_guard<std::mutex> hold(state_->lock);
        if (state_->failed || state_->closing) return;
        // The whole message counts at once: a head of 40 bytes, a body of 1000 and a tail of 2 add
        // 1042. The pieces are queued under one hold, so another write cannot land between them.
        state_->pending += head.size() + static_cast<std::size_t>(body.size) + tail.size();
        state_->queue.push_back({std::move(head), {}});
        // An empty body is left out, since the writer would take size 0 for plain bytes.
        if (body.size > 0) state_->queue.push_back({{}, std::move(body)});
        state_->queue.push_back({std::move(tail), {}});
    }
    state_->wake.notify_one();
}

std::size_t BrowserProcess::pendingBytes() const {
    const std::lock_guard<std::mutex> hold(state_->lock);
    return state_->pending;
}

// The wait releases the lock, so the writer can go on. A failed write also sets pending to 0, so
// failed is checked again to keep that from counting as written.
bool BrowserProcess::drain(unsigned timeoutMs) {
    std::unique_lock<std::mutex> hold(state_->lock);
    return state_->drained.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] {
        return state_->pending == 0 || state_->failed;
    }) && !state_->failed;
}

bool BrowserProcess::writeFailed() const {
    const std::lock_guard<std::mutex> hold(state_->lock);
    return state_->failed;
}

// Returns at once; the writer closes the handle after the last queued piece. Use drain() to wait
// for the bytes.
void BrowserProcess::closePipe() {
    {
        const std::lock_guard<std::mutex> hold(state_->lock);
        state_->closing = true;
    }
    state_->wake.notify_all();
}

bool BrowserProcess::waitForExit(unsigned timeoutMs) {
    return ::WaitForSingleObject(state_->process, timeoutMs) == WAIT_OBJECT_0;
}

// The wait with timeout 0 tells whether the process has ended. The code alone could not, because a
// running process reports STILL_ACTIVE (259), which is also a possible exit code.
std::optional<std::uint32_t> BrowserProcess::exitCode() const {
    DWORD code = 0;
    if (::WaitForSingleObject(state_->process, 0) != WAIT_OBJECT_0 || !::GetExitCodeProcess(state_->process, &code))
        return std::nullopt;
    return code;
}

// The job handle stays open and the handlers stay attached, so onEnd can still report the end,
// with exit code 1.
void BrowserProcess::kill() {
    if (state_->job) ::TerminateJobObject(state_->job, 1);
}

}  // namespace win32browser
