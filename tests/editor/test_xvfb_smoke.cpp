// The real executable on a real X server: it starts, shows its main window with the
// default animation's caption, and exits cleanly when the window is asked to close, as a
// window manager would ask. Skipped where xvfb-run or the X library is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#if __has_include(<X11/Xlib.h>)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// Marks that the Xlib headers were found; it gates both the run-time loader below and the body of
// the test, which otherwise only skips.
#define QUILL_HAVE_XLIB_HEADERS 1
#endif

// The child's environment is built from this one, entry by entry, so the test's PATH and other
// settings carry over.
extern char** environ;

namespace {

// Walks PATH one ':'-separated directory at a time and answers true at the first directory holding
// an executable of that name; empty entries are skipped, not taken as the current directory, and
// an unset PATH gives false.
bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::stringstream ss(path);
    std::string dir;
    while (std::getline(ss, dir, ':'))
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

// Gives the first line, or an empty string when the file is absent or empty; the polling loop
// takes empty to mean "not written yet".
std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

#ifdef QUILL_HAVE_XLIB_HEADERS
// The few Xlib calls the test needs, taken from the library at run time so the test
// binary does not link against it.
struct XLib {
    void* handle = nullptr;
    decltype(&XOpenDisplay) OpenDisplay = nullptr;
    decltype(&XCloseDisplay) CloseDisplay = nullptr;
    decltype(&XDefaultRootWindow) RootOf = nullptr;
    decltype(&XQueryTree) QueryTree = nullptr;
    decltype(&XFree) Free = nullptr;
    decltype(&XInternAtom) InternAtom = nullptr;
    decltype(&XGetWindowProperty) GetWindowProperty = nullptr;
    decltype(&XGetWindowAttributes) GetWindowAttributes = nullptr;
    decltype(&XSendEvent) SendEvent = nullptr;
    decltype(&XFlush) Flush = nullptr;

    // RTLD_NOW binds everything at load; false when the library or any one of the ten symbols is
    // missing, and the caller then skips rather than fails.
    bool Load() {
        handle = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return false;
        // Casts dlsym's untyped result to the exact pointer type of the member it fills, taken
        // from decltype, so each call site is checked against the Xlib prototype.
        auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
            return fn != nullptr;
        };
        return get(OpenDisplay, "XOpenDisplay") && get(CloseDisplay, "XCloseDisplay") &&
               get(RootOf, "XDefaultRootWindow") && get(QueryTree, "XQueryTree") &&
               get(Free, "XFree") && get(InternAtom, "XInternAtom") &&
               get(GetWindowProperty, "XGetWindowProperty") && get(GetWindowAttributes, "XGetWindowAttributes") &&
               get(SendEvent, "XSendEvent") && get(Flush, "XFlush");
    }
    ~XLib() {
        if (handle)
            dlclose(handle);
    }
};

// Reads _NET_WM_NAME as UTF8_STRING; the length argument counts 32-bit units, so up to 4096 bytes
// are fetched. Only 8-bit data is kept, and a missing property or another format gives an empty
// name.
std::string WindowName(XLib& x, Display* d, Window w) {
    const Atom netName = x.InternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = x.InternAtom(d, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (x.GetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (format == 8)
            name.assign(reinterpret_cast<const char*>(data), count);
        x.Free(data);
    }
    return name;
}

// The mapped top-level windows' captions, and the window with the wanted one.
Window FindWindow(XLib& x, Display* d, const std::string& caption, std::vector<std::string>& seen) {
    // Looks only at the root's direct children. With several windows of the same caption the last
    // one wins; a failed query gives 0, as does no match.
    Window root = x.RootOf(d), parent = 0, *children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (!x.QueryTree(d, root, &root, &parent, &children, &n))
        return 0;
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes attributes;
        // Unmapped or hidden windows are passed over, so a caption is only found once the window
        // is actually shown.
        if (!x.GetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        const std::string name = WindowName(x, d, children[i]);
        if (!name.empty())
            seen.push_back(name);
        if (name == caption)
            found = children[i];
    }
    if (children)
        x.Free(children);
    return found;
}
#endif

}  // namespace

TEST(RealExecutable, StartsShowsItsWindowAndClosesCleanlyUnderXvfb) {
#ifndef QUILL_HAVE_XLIB_HEADERS
    GTEST_SKIP() << "no X library headers";
#else
    if (!OnPath("xvfb-run"))
        GTEST_SKIP() << "xvfb-run is not installed";
    XLib x;
    if (!x.Load())
        GTEST_SKIP() << "libX11.so.6 is not available";
    const std::string exe = std::string(QUILL_BIN_DIR) + "/quillet";
    ASSERT_EQ(::access(exe.c_str(), X_OK), 0) << exe;

    char pattern[] = "/tmp/quill-smoke-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string displayFile = dir + "/display", authFile = dir + "/auth";
    // DISPLAY is written under a temporary name and then renamed, so the reader never sees half a
    // line; exec makes the program itself the shell's replacement under xvfb-run.
    const std::string script = "echo \"$DISPLAY\" > '" + authFile + ".tmp' && mv '" + authFile + ".tmp' '" +
                               displayFile + "' && echo \"$XAUTHORITY\" > '" + authFile + "' && exec '" + exe +
                               "'";
    // Written in that order the auth file may lag the display file; both are read after waiting.
    std::vector<std::string> args = {"xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", "sh", "-c", script};
    // The pointers point into args, which must stay alive and unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The child must find the X server, not the offscreen platform of the unit tests.
        if (entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
            entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("ASAN_OPTIONS=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    // A fresh config directory inside the temporary one, so no saved settings are read and
    // whatever the run writes is removed with it.
    env.push_back("XDG_CONFIG_HOME=" + dir + "/config");
    // Libraries below Qt keep caches for the life of the process; they are not ours to free.
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A new process group whose id is the child's pid, so kill(-pid) in cleanup reaches xvfb-run,
    // the X server and the program together.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "xvfb-run", nullptr, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    ASSERT_EQ(spawned, 0);

    using Clock = std::chrono::steady_clock;
    // One 60-second deadline covers every waiting stage below, not each one separately.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    int status = 0;
    bool exited = false;
    // Reaps without blocking and latches: after the child is reaped, status holds its wait status
    // and waitpid is never called on it again.
    auto poll = [&] {
        if (!exited && ::waitpid(pid, &status, WNOHANG) == pid)
            exited = true;
        return exited;
    };
    // Ends the whole group with SIGTERM and waits if it is still running; the temporary directory
    // is always removed, and its errors are ignored.
    auto cleanup = [&] {
        if (!exited) {
            ::kill(-pid, SIGTERM);
            ::waitpid(pid, &status, 0);
            exited = true;
        }
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    };

    std::string display, auth;
    // Stops at the deadline, when the child exits, or once both files have a line, checking every
    // 50 ms.
    while (Clock::now() < deadline && !poll()) {
        display = ReadLine(displayFile);
        auth = ReadLine(authFile);
        if (!display.empty() && !auth.empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (display.empty() || auth.empty()) {
        cleanup();
        FAIL() << "xvfb-run did not start the program";
    }

    const char* oldAuth = std::getenv("XAUTHORITY");
    const std::string savedAuth = oldAuth ? oldAuth : "";
    // Xlib takes its cookie from XAUTHORITY, so xvfb-run's file is used while connecting and the
    // previous value is restored at once afterwards.
    setenv("XAUTHORITY", auth.c_str(), 1);
    Display* d = nullptr;
    // The server may not accept connections yet when its display name first appears, so the
    // connection is retried until the deadline.
    while (!d && Clock::now() < deadline && !poll()) {
        d = x.OpenDisplay(display.c_str());
        if (!d)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (oldAuth)
        setenv("XAUTHORITY", savedAuth.c_str(), 1);
    else
        unsetenv("XAUTHORITY");
    if (!d) {
        cleanup();
        FAIL() << "could not connect to " << display;
    }

    const std::string caption = "Quillet - Animation0";
    Window window = 0;
    std::vector<std::string> seen;
    while (!window && Clock::now() < deadline && !poll()) {
        // Cleared each round, so a failure lists only the captions of the last look.
        seen.clear();
        window = FindWindow(x, d, caption, seen);
        if (!window)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!window) {
        x.CloseDisplay(d);
        cleanup();
        std::string names;
        for (const std::string& s : seen)
            names += "[" + s + "] ";
        FAIL() << "no window captioned \"" << caption << "\"; windows: " << names;
    }

    // Close as a window manager does: WM_DELETE_WINDOW through WM_PROTOCOLS.
    XEvent event;
    // Zeroed so the fields this message does not set are sent as zeros.
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = x.InternAtom(d, "WM_PROTOCOLS", False);
    // Format 32 makes the server read data.l as 32-bit values: the protocol atom, then the time.
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(x.InternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, XSendEvent delivers the event to the client that created the
    // window, which is the program.
    x.SendEvent(d, window, False, NoEventMask, &event);
    x.Flush(d);
    // Disconnect before the server goes away with the program: Xlib ends the whole process
    // when it loses a connection that is still open.
    x.CloseDisplay(d);

    while (Clock::now() < deadline && !poll())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Taken before cleanup, which sets exited itself after killing a program that did not stop.
    const bool closedInTime = exited;
    cleanup();
    ASSERT_TRUE(closedInTime) << "the program did not exit after its window was closed";
    // The status is that of the spawned xvfb-run process; a death by signal, including cleanup's
    // SIGTERM, fails here.
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}
