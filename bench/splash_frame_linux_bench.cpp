// One splash frame at 1920 x 1080, composed and copied to a real window,
// waited for until the X server has done it (XSync). The product's way (the
// picture uploaded once, the frame composed on the server in a pixmap, one
// XCopyArea) side by side with composing in client memory and sending the
// whole frame with XPutImage. Without $DISPLAY it starts its own Xvfb.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "content/embedded_package.h"
#include "shell/splash_sequence.h"
#include "shell/x11/cairo_png.h"
#include "tests/support/splash_drawing_linux.h"
#include "shell/x11/splash_renderer.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// Returns the server's pid, or -1 when the pipe fails or no display number arrives. With
// -displayfd the server picks a free display itself and writes its number to descriptor 3 once it
// accepts connections, so the blocking read below doubles as the wait for startup: "99\n" becomes
// DISPLAY=":99".
pid_t startOwnXvfb() {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(fds[1], 3);
        // The x24 sets the root window's depth. Scene's window inherits it through CopyFromParent,
        // and the depth of 24 given to XCreateImage has to match it.
        const std::string screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
                 nullptr);
        // Reached only if execlp fails. _Exit skips the exit handlers and stdio buffers copied
        // from the parent, and ending the child closes its pipe ends.
        std::_Exit(127);
    }
    ::close(fds[1]);
    char number[16] = {};
    const ssize_t got = ::read(fds[0], number, sizeof number - 1);
    ::close(fds[0]);
    // A read of 0 means the child ended without writing a number. It can be seen only because the
    // parent has closed its own write end; otherwise the read would wait forever.
    if (got <= 0) return -1;
    std::string display = ":" + std::string(number, static_cast<std::size_t>(got));
    while (!display.empty() && (display.back() == '\n' || display.back() == ' ')) display.pop_back();
    ::setenv("DISPLAY", display.c_str(), 1);
    return child;
}

struct Scene {
    Display* display = nullptr;
    Window window = 0;

    Scene() {
        display = XOpenDisplay(nullptr);
        if (!display) return;
        const int screen = DefaultScreen(display);
        XSetWindowAttributes attributes {};
        attributes.background_pixel = BlackPixel(display, screen);
        window = XCreateWindow(display, RootWindow(display, screen), 0, 0, kWidth, kHeight, 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWBackPixel, &attributes);
        XMapRaised(display, window);
        // Creation and mapping are finished on the server here, so they don't fall into the first
        // timed frame.
        XSync(display, False);
    }
    ~Scene() {
        if (display) XCloseDisplay(display);
    }
};

// The connection is opened on the first call, so DISPLAY must be set before it. Both benchmarks
// then draw to the same window.
Scene& scene() {
    static Scene shared;
    return shared;
}

// Each frame a different opacity, as during a fade.
double opacityFor(std::int64_t frame) {
    // The argument stays within 3000..3790: frame 26 gives 3780, and frame 27 wraps to 3010
    // because 810 % 800 is 10.
    return fadeAlpha(3000 + static_cast<std::uint32_t>(frame * 30 % 800));
}

void BM_SplashFrame_ServerSidePixmap(benchmark::State& state) {
    Scene& s = scene();
    SplashRenderer renderer(s.display, s.window, kWidth, kHeight);
    renderer.loadPicture(openResourceStream(static_cast<int>(state.range(0))));
    std::int64_t frame = 0;
    for (auto _ : state) {
        renderer.paint(opacityFor(frame++));
        XSync(s.display, False);
    }
}

void BM_SplashFrame_ClientImageAndPutImage(benchmark::State& state) {
    Scene& s = scene();
    const StreamRef stream = openResourceStream(static_cast<int>(state.range(0)));
    cairo_surface_t* decoded = decodePng(*stream);
    const SplashPicture picture {decoded, pictureWidth(decoded), pictureHeight(decoded)};
    cairo_surface_t* frameSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    const int screen = DefaultScreen(s.display);
    // The XImage borrows the cairo surface's buffer instead of copying it, so each redraw is
    // visible to XPutImage. RGB24 keeps a pixel in 32 bits, hence the pad of 32 and cairo's own
    // stride.
    XImage* image = XCreateImage(s.display, DefaultVisual(s.display, screen), 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(cairo_image_surface_get_data(frameSurface)), kWidth, kHeight,
                                 32, cairo_image_surface_get_stride(frameSurface));
    GC gc = XCreateGC(s.display, s.window, 0, nullptr);
    std::int64_t frame = 0;
    for (auto _ : state) {
        cairo_t* cr = cairo_create(frameSurface);
        drawSplashFrame(cr, kWidth, kHeight, picture, opacityFor(frame++));
        cairo_destroy(cr);
        // Cairo may hold back drawing; the flush completes it before XPutImage reads the pixels
        // directly.
        cairo_surface_flush(frameSurface);
        XPutImage(s.display, s.window, gc, image, 0, 0, 0, 0, kWidth, kHeight);
        XSync(s.display, False);
    }
    image->data = nullptr;  // the surface owns the pixels
    XDestroyImage(image);
    XFreeGC(s.display, gc);
    cairo_surface_destroy(frameSurface);
    cairo_surface_destroy(decoded);
}

// Each Arg reaches the benchmark as state.range(0), the picture's resource id. Real time is needed
// because the X server draws in another process, whose work this process's CPU time would miss.
void frameArguments(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("picture")->Arg(kSplashWarning)->Arg(kSplashLogo);
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
    benchmark->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_SplashFrame_ServerSidePixmap)->Apply(frameArguments);
BENCHMARK(BM_SplashFrame_ClientImageAndPutImage)->Apply(frameArguments);

}  // namespace

int main(int argc, char** argv) {
    pid_t ownServer = 0;
    if (const char* display = std::getenv("DISPLAY"); !display || !*display) ownServer = startOwnXvfb();
    if (!scene().display) {
        std::fprintf(stderr, "splash_frame_linux_bench: no X display\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    XCloseDisplay(scene().display);
    // Scene's destructor runs at exit and would close the connection a second time without this
    // null. Closing comes before the kill, since Xlib ends the program when its server disappears.
    scene().display = nullptr;
    // Zero means DISPLAY was already set and -1 that the start failed. Passed to kill, either
    // would signal a whole set of processes instead of one.
    if (ownServer > 0) {
        ::kill(ownServer, SIGTERM);
        ::waitpid(ownServer, nullptr, 0);
    }
    return 0;
}
