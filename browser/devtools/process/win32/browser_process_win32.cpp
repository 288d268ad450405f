#include "browser/devtools/process/win32/browser_process_win32.h"

#include <atomic>
#include <cstdio>

#include "base/text.h"
#include "browser/devtools/process/loop_access.h"
#include "browser/devtools/process/win32/job_process_win32.h"

namespace devtools {

namespace {

// Started browser processes not yet seen to have ended.
std::atomic<int> runningCount {0};

// Exit codes with the top bit set are exception codes: errors from
// 0xC0000000 (an access violation, a stack overflow) and warnings from
// 0x80000000 (a breakpoint, 0x80000003, is how a Chromium CHECK ends the
// process): the browser crashed.
constexpr std::uint32_t kFirstExceptionCode = 0x80000000u;
// The code the job's termination gives its processes.
constexpr std::uint32_t kKilledCode = 1;

}  // namespace

struct PipeMailbox {
    PipeReader::Receiver receiver;
    bool started = false;
    bool stopped = false;
    bool ended = false;
    // What came before the reader started.
    std::vector<unsigned char> early;

    void deliver(std::vector<unsigned char> bytes, bool open) {
        if (stopped || ended) return;
        if (!started) {
            early.insert(early.end(), bytes.begin(), bytes.end());
            ended = !open;
            return;
        }
        ended = !open;
        // The receiver may stop the reader or end its owner.
        PipeReader::Receiver call = receiver;
        call(bytes.data(), bytes.size(), open);
    }
};

namespace {

class WindowsPipeReader : public PipeReader {
public:
    explicit WindowsPipeReader(std::shared_ptr<PipeMailbox> mailbox) : mailbox_(std::move(mailbox)) {}
    ~WindowsPipeReader() override { stop(); }

    void start(Receiver receiver) override {
        mailbox_->receiver = std::move(receiver);
        mailbox_->started = true;
        if (mailbox_->early.empty() && !mailbox_->ended) return;
        // What came before the start reaches the core from the loop, as it
        // would have.
        std::weak_ptr<PipeMailbox> weak = mailbox_;
        std::vector<unsigned char> early = std::move(mailbox_->early);
        const bool open = !mailbox_->ended;
        mailbox_->ended = false;
        postToLoop(weak, std::move(early), open);
    }

    void stop() override {
        mailbox_->stopped = true;
        mailbox_->receiver = nullptr;
    }

private:
    static void postToLoop(std::weak_ptr<PipeMailbox> weak, std::vector<unsigned char> bytes, bool open);
    std::shared_ptr<PipeMailbox> mailbox_;
};

void WindowsPipeReader::postToLoop(std::weak_ptr<PipeMailbox> weak, std::vector<unsigned char> bytes, bool open) {
    loop::post([weak, bytes = std::move(bytes), open]() mutable {
        if (auto mailbox = weak.lock()) mailbox->deliver(std::move(bytes), open);
    });
}

}  // namespace

std::unique_ptr<WindowsBrowserProcess> WindowsBrowserProcess::start(const std::string& program,
                                                                    const std::vector<std::string>& arguments) {
    std::unique_ptr<WindowsBrowserProcess> self(new WindowsBrowserProcess);
    self->mailbox_ = std::make_shared<PipeMailbox>();
    std::weak_ptr<PipeMailbox> weak = self->mailbox_;
    win32browser::ProcessHandlers handlers;
    // One batch of whole messages, one call of the core.
    handlers.onMessages = [weak](std::vector<std::vector<unsigned char>> messages) {
        auto mailbox = weak.lock();
        if (!mailbox) return;
        std::vector<unsigned char> bytes;
        for (const std::vector<unsigned char>& message : messages)
            bytes.insert(bytes.end(), message.begin(), message.end());
        mailbox->deliver(std::move(bytes), true);
    };
    std::weak_ptr<bool> endTold = self->endTold_;
    handlers.onEnd = [weak, endTold](const win32browser::PipeEnd& end) {
        if (auto told = endTold.lock()) *told = true;
        auto mailbox = weak.lock();
        if (!mailbox) return;
        // The reader thread keeps back bytes it could not frame; one byte that
        // starts no message tells the connection the same.
        std::vector<unsigned char> rest;
        if (end.unreadable) rest.push_back(0);
        mailbox->deliver(std::move(rest), false);
    };
    std::vector<std::u16string> wide;
    for (const std::string& argument : arguments) wide.push_back(fromUtf8(argument));
    self->process_ = win32browser::BrowserProcess::start(fromUtf8(program), wide, std::move(handlers));
    if (!self->process_) return nullptr;
    self->counted_ = true;
    ++runningCount;
    return self;
}

WindowsBrowserProcess::~WindowsBrowserProcess() {
    // Closing the job ends the browser however far it got.
    process_.reset();
    if (counted_) --runningCount;
}

std::unique_ptr<PipeReader> WindowsBrowserProcess::makeReader() {
    return std::make_unique<WindowsPipeReader>(mailbox_);
}

int WindowsBrowserProcess::pid() const {
    return static_cast<int>(process_->processId());
}

bool WindowsBrowserProcess::write(std::vector<unsigned char> bytes) {
    if (process_->writeFailed()) return false;
    if (!bytes.empty()) process_->write(std::move(bytes));
    return true;
}

bool WindowsBrowserProcess::write(std::vector<std::vector<unsigned char>> parts) {
    if (process_->writeFailed()) return false;
    // One message: the writer thread takes it whole.
    std::vector<unsigned char> bytes;
    for (const std::vector<unsigned char>& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    if (!bytes.empty()) process_->write(std::move(bytes));
    return true;
}

bool WindowsBrowserProcess::write(std::vector<unsigned char> head, StreamedBody body, std::vector<unsigned char> tail) {
    if (process_->writeFailed()) return false;
    process_->write(std::move(head), std::move(body), std::move(tail));
    return true;
}

std::size_t WindowsBrowserProcess::pendingBytes() const {
    return process_->pendingBytes();
}

bool WindowsBrowserProcess::drain(unsigned timeoutMs) {
    return process_->drain(timeoutMs);
}

void WindowsBrowserProcess::closePipe() {
    process_->closePipe();
}

ProcessExit WindowsBrowserProcess::waitForExit(unsigned timeoutMs) {
    // After the pipe's end the reader thread has given the browser its time
    // to exit: one still running is not waited for again on the main thread
    // (the caller kills it, and a killed process is waited for).
    if (*endTold_ && !killed_) timeoutMs = 0;
    if (exit_.exited || !process_->waitForExit(timeoutMs)) return exit_;
    const std::uint32_t code = process_->exitCode().value_or(0);
    exit_.exited = true;
    exit_.code = static_cast<int>(code);
    exit_.reportedCode = static_cast<int>(code);
    exit_.signaled = code >= kFirstExceptionCode || (killed_ && code == kKilledCode);
    exit_.terminated = killed_ && code == kKilledCode;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    exit_.description = exit_.terminated              ? "ended by the shell"
                        : code >= kFirstExceptionCode ? std::string("ended by exception ") + hex
                                                      : "exit code " + std::to_string(code);
    if (counted_) {
        counted_ = false;
        --runningCount;
    }
    return exit_;
}

void WindowsBrowserProcess::kill() {
    killed_ = true;
    process_->kill();
}

int runningBrowserProcesses() {
    return runningCount.load();
}

}  // namespace devtools
