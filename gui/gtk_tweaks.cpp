#include "gui/gtk_tweaks.h"

#include <wx/window.h>

#include <dlfcn.h>

#include <cstring>
#include <string_view>
#include <thread>

namespace gui {
namespace {

// Paddings and minimum sizes of a desktop dialog; everything else stays the theme's.
constexpr std::string_view kStyleSheet =
    "button { padding: 0px 4px; min-height: 0px; min-width: 0px; }\n"
    "combobox button.combo { padding: 0px 4px; min-height: 0px; }\n"
    "combobox arrow { min-width: 12px; min-height: 12px; }\n"
    "entry { padding: 0px 3px; min-height: 0px; }\n";

// GTK's style-sheet calls, taken from the GTK library that wxWidgets has
// loaded: the build needs no GTK headers of its own for these four calls.
using CssProviderNew = void* (*)();
using CssProviderLoad = int (*)(void* provider, const char* data, long length, void** error);
using ScreenGetDefault = void* (*)();
using AddProviderForScreen = void (*)(void* screen, void* provider, unsigned priority);
using ScrolledWindowSetPolicy = void (*)(void* scrolledWindow, int horizontal, int vertical);
using TypeCheckInstanceIsA = int (*)(void* instance, unsigned long type);
using ScrolledWindowGetType = unsigned long (*)();

using WidgetGetFrameClock = void* (*)(void* widget);
using FrameClockRequestPhase = void (*)(void* clock, int phase);
using SignalConnectData = unsigned long (*)(void* instance, const char* signal, void (*handler)(), void* data,
                                            void* destroyData, int flags);
using SignalHandlerDisconnect = void (*)(void* instance, unsigned long handler);

constexpr int kPolicyAlways = 0;  // GTK_POLICY_ALWAYS
constexpr int kPhaseLayout = 1 << 3;  // GDK_FRAME_CLOCK_PHASE_LAYOUT
constexpr int kPhasePaint = 1 << 4;   // GDK_FRAME_CLOCK_PHASE_PAINT

constexpr unsigned kApplicationPriority = 600;  // GTK_STYLE_PROVIDER_PRIORITY_APPLICATION

template <class Function>
Function Lookup(const char* name) {
    void* symbol = dlsym(RTLD_DEFAULT, name);
    Function function = nullptr;
    static_assert(sizeof(function) == sizeof(symbol));
    std::memcpy(&function, &symbol, sizeof(function));  // object to function pointer, as dlsym intends
    return function;
}

// The frame clock's "after-paint" handler: the frame has been drawn.
void MarkDrawn(void* /*clock*/, void* drawn) { *static_cast<bool*>(drawn) = true; }

}  // namespace

void ApplyCompactStyle() {
    const auto providerNew = Lookup<CssProviderNew>("gtk_css_provider_new");
    const auto load = Lookup<CssProviderLoad>("gtk_css_provider_load_from_data");
    const auto screenDefault = Lookup<ScreenGetDefault>("gdk_screen_get_default");
    const auto addProvider = Lookup<AddProviderForScreen>("gtk_style_context_add_provider_for_screen");
    if (providerNew == nullptr || load == nullptr || screenDefault == nullptr || addProvider == nullptr) return;
    void* screen = screenDefault();
    void* provider = providerNew();
    if (screen == nullptr || provider == nullptr) return;
    if (load(provider, kStyleSheet.data(), static_cast<long>(kStyleSheet.size()), nullptr) == 0) return;
    addProvider(screen, provider, kApplicationPriority);  // the screen keeps the provider for the program's life
}

void ShowScrollBarsAlways(wxWindow& multiLineText) {
    // wxWidgets builds a multi-line text as a GtkScrolledWindow around the text view.
    const auto setPolicy = Lookup<ScrolledWindowSetPolicy>("gtk_scrolled_window_set_policy");
    const auto isA = Lookup<TypeCheckInstanceIsA>("g_type_check_instance_is_a");
    const auto scrolledType = Lookup<ScrolledWindowGetType>("gtk_scrolled_window_get_type");
    void* widget = multiLineText.GetHandle();
    if (setPolicy == nullptr || isA == nullptr || scrolledType == nullptr || widget == nullptr) return;
    if (isA(widget, scrolledType()) == 0) return;
    setPolicy(widget, kPolicyAlways, kPolicyAlways);
}

bool DrawFrameNow(wxWindow& window, const std::function<void()>& dispatch, std::chrono::milliseconds limit) {
    const auto frameClock = Lookup<WidgetGetFrameClock>("gtk_widget_get_frame_clock");
    const auto requestPhase = Lookup<FrameClockRequestPhase>("gdk_frame_clock_request_phase");
    const auto connect = Lookup<SignalConnectData>("g_signal_connect_data");
    const auto disconnect = Lookup<SignalHandlerDisconnect>("g_signal_handler_disconnect");
    if (frameClock == nullptr || requestPhase == nullptr || connect == nullptr || disconnect == nullptr) return false;
    void* widget = window.GetHandle();
    if (widget == nullptr || !window.IsShownOnScreen()) return false;  // a hidden window draws no frames
    void* clock = frameClock(widget);
    if (clock == nullptr) return false;

    bool drawn = false;
    // GCallback is void (*)(void), which any handler is passed as.
    const unsigned long handler =
        connect(clock, "after-paint", reinterpret_cast<void (*)()>(&MarkDrawn), &drawn, nullptr, 0);
    requestPhase(clock, kPhaseLayout | kPhasePaint);
    // The frame comes on GTK's timer, within a frame interval (a sixtieth of
    // a second); a millisecond between the rounds keeps this from spinning.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        dispatch();
        if (drawn || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    disconnect(clock, handler);
    return drawn;
}

}  // namespace gui
