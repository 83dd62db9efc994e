// Lets scripts/screenshots.sh and tests/setup_test.sh drive the running program
// from outside:
//   rect <caption>               prints the window's place as WxH+X+Y
//   click <caption> <id>         presses a button of the window
//   command <caption> <id>       chooses a menu command of the window (the tray menu's)
//   wait-text <caption> <id>     waits until a control of the window shows a text
//   set-text <caption> <id> <t>  puts a text into a control of the window
//   enter <caption> <id>         presses Enter in a control of the window
//   key <caption> <id> <vk>      presses a key (a virtual-key code) in a control of the window
//   gone <caption>               waits until no window has the caption
// Each waits up to 30 seconds; the exit code is 1 when the wait was in vain.
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

HWND WaitForWindow(const char* caption)
{
    for (int i = 0; i < 300; ++i) {
        HWND window = ::FindWindowA(nullptr, caption);
        if (window && ::IsWindowVisible(window)) return window;
        ::Sleep(100);
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    if (!std::strcmp(argv[1], "gone")) {
        for (int i = 0; i < 300; ++i) {
            if (!::FindWindowA(nullptr, argv[2])) return 0;
            ::Sleep(100);
        }
        return 1;
    }
    HWND window = WaitForWindow(argv[2]);
    if (!window) return 1;
    if (!std::strcmp(argv[1], "rect")) {
        RECT rect;
        ::GetWindowRect(window, &rect);
        std::printf("%ldx%ld+%ld+%ld\n", rect.right - rect.left, rect.bottom - rect.top, rect.left, rect.top);
        return 0;
    }
    if (argc < 4) return 2;
    if (!std::strcmp(argv[1], "command")) {
        ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(std::atoi(argv[3]), 0), 0);
        return 0;
    }
    HWND control = ::GetDlgItem(window, std::atoi(argv[3]));
    if (!control) return 1;
    if (!std::strcmp(argv[1], "click")) {
        // Posted: the button may open a modal dialog that would keep a sent message waiting.
        ::PostMessageA(control, BM_CLICK, 0, 0);
        return 0;
    }
    if (!std::strcmp(argv[1], "set-text") && argc > 4) {
        ::SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[4]));
        return 0;
    }
    if (!std::strcmp(argv[1], "enter")) {
        ::PostMessageA(control, WM_KEYDOWN, VK_RETURN, 1);
        ::PostMessageA(control, WM_KEYUP, VK_RETURN, 0xC0000001);
        return 0;
    }
    if (!std::strcmp(argv[1], "key") && argc > 4) {
        WPARAM key = static_cast<WPARAM>(std::atoi(argv[4]));
        ::PostMessageA(control, WM_KEYDOWN, key, 1);
        ::PostMessageA(control, WM_KEYUP, key, 0xC0000001);
        return 0;
    }
    if (!std::strcmp(argv[1], "wait-text")) {
        for (int i = 0; i < 300; ++i) {
            if (::GetWindowTextLengthA(control) > 0) return 0;
            ::Sleep(100);
        }
        return 1;
    }
    return 2;
}
