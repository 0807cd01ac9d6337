#include "gui/gtk_tweaks.h"

#include <wx/window.h>

#include <dlfcn.h>

#include <cstring>
#include <string_view>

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

constexpr int kPolicyAlways = 0;  // GTK_POLICY_ALWAYS

constexpr unsigned kApplicationPriority = 600;  // GTK_STYLE_PROVIDER_PRIORITY_APPLICATION

template <class Function>
Function Lookup(const char* name) {
    void* symbol = dlsym(RTLD_DEFAULT, name);
    Function function = nullptr;
    static_assert(sizeof(function) == sizeof(symbol));
    std::memcpy(&function, &symbol, sizeof(function));  // object to function pointer, as dlsym intends
    return function;
}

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

}  // namespace gui
