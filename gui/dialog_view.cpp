#include "gui/dialog_view.h"

#include <algorithm>

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/gtk_tweaks.h"
#include "gui/icon.h"
#include "gui/text.h"
#include "gui/updown_arrows.h"

namespace gui {
namespace {

// The static black frame: a one-pixel black rectangle. The pages lie over
// it, each exactly as large, so it shows as the border of the page in view.
class BlackFrame : public wxWindow {
public:
    BlackFrame(wxWindow* parent, const wxRect& rect)
        : wxWindow(parent, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE) {
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            dc.SetPen(*wxBLACK_PEN);
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(wxPoint(0, 0), GetClientSize());
        });
    }
    // A decoration: the keyboard never stops on it.
    bool AcceptsFocus() const override { return false; }
};

// A drop-down list shows its selection field only; the template's height
// includes the dropped part, which the list sizes by itself.
constexpr int kListFieldHeight = 14;

bool IsDigit(int key) { return key >= '0' && key <= '9'; }

}  // namespace

DialogView::DialogView(toolkit::Dialog& dialog, wxWindow* container, std::function<void()> afterUserAction)
    : m_dialog(dialog),
      m_container(container),
      m_afterUserAction(std::move(afterUserAction)),
      m_font(TemplateFont(dialog.Template())),
      m_units(m_font) {
    Build();
}

DialogView::~DialogView() {
    // The models outlive their widgets: nothing may call into a widget that is gone.
    for (const auto& binding : m_bindings) binding->model->SetListener({});
    for (const auto& child : m_children) child->Model().SetListener({});
}

void DialogView::Build() {
    m_container->SetFont(m_font);
    for (const auto& control : m_dialog.Controls()) {
        auto binding = std::make_unique<Binding>(Binding{control.get(), nullptr, {}, {}, -1});
        m_bindings.push_back(std::move(binding));
    }
    // Widgets in template order, which is also the tab order; each is filled
    // from its model once it exists.
    for (const auto& binding : m_bindings) {
        binding->widget = CreateWidget(*binding);
        binding->widget->SetFont(m_font);
        Binding* raw = binding.get();
        binding->model->SetListener([this, raw] { Sync(*raw); });
        Sync(*binding);
    }
}

wxWindow* DialogView::CreateWidget(Binding& binding) {
    toolkit::Control& control = *binding.model;
    switch (control.Kind()) {
        case res::ControlKind::DropDownList: return CreateList(dynamic_cast<toolkit::ComboBox&>(control));
        case res::ControlKind::Edit: return CreateEdit(dynamic_cast<toolkit::Edit&>(control));
        case res::ControlKind::MultiLineEdit: return CreateLog(dynamic_cast<toolkit::LogPane&>(control));
        case res::ControlKind::UpDown: return CreateUpDown(dynamic_cast<toolkit::UpDown&>(control));
        case res::ControlKind::PushButton:
        case res::ControlKind::DefaultPushButton: return CreateButton(dynamic_cast<toolkit::Button&>(control));
        case res::ControlKind::BlackFrame: return new BlackFrame(m_container, PlaceOf(control));
        case res::ControlKind::Icon: {
            auto* icon = new wxStaticBitmap(m_container, wxID_ANY, ProgramIcon(), PlaceOf(control).GetPosition());
            return icon;
        }
        case res::ControlKind::Static: return CreateStatic(dynamic_cast<toolkit::Static&>(control));
    }
    return CreateStatic(dynamic_cast<toolkit::Static&>(control));
}

wxRect DialogView::PlaceOf(const toolkit::Control& control) const { return m_units.Rect(control.Template().rect); }

wxWindow* DialogView::CreateList(toolkit::ComboBox& list) {
    wxRect place = PlaceOf(list);
    place.height = m_units.Y(kListFieldHeight);
    auto* choice = new wxChoice(m_container, wxID_ANY, place.GetPosition(), place.GetSize());
    Binding* binding = BindingOf(&list);
    choice->Bind(wxEVT_CHOICE, [this, binding](wxCommandEvent&) { OnListChosen(*binding); });
    return choice;
}

wxWindow* DialogView::CreateEdit(toolkit::Edit& edit) {
    const wxRect place = PlaceOf(edit);
    auto* text = new wxTextCtrl(m_container, wxID_ANY, wxString(), place.GetPosition(), place.GetSize());
    Binding* binding = BindingOf(&edit);
    text->Bind(wxEVT_TEXT, [this, binding](wxCommandEvent&) { OnTextTyped(*binding); });
    text->Bind(wxEVT_KEY_DOWN, [this, binding](wxKeyEvent& event) { OnEditKey(*binding, event); });
    if (edit.DigitsOnly()) {
        // A digits-only edit refuses any other character as it is typed;
        // control keys (editing, navigation) pass.
        text->Bind(wxEVT_CHAR, [](wxKeyEvent& event) {
            const int key = event.GetUnicodeKey();
            if (key == WXK_NONE || key < WXK_SPACE || key == WXK_DELETE || IsDigit(key) || event.HasAnyModifiers()) {
                event.Skip();
            } else {
                wxBell();
            }
        });
    }
    return text;
}

wxWindow* DialogView::CreateLog(toolkit::LogPane& log) {
    const wxRect place = PlaceOf(log);
    // Both scroll bars always, no wrapping: long reply lines scroll sideways.
    const long style = wxTE_MULTILINE | wxTE_DONTWRAP | wxHSCROLL | wxVSCROLL | wxALWAYS_SHOW_SB | wxTE_NOHIDESEL;
    auto* text = new wxTextCtrl(m_container, wxID_ANY, wxString(), place.GetPosition(), place.GetSize(), style);
    if (log.HasStyle(res::kVScroll) && log.HasStyle(res::kHScroll)) ShowScrollBarsAlways(*text);
    return text;
}

wxRect DialogView::UpDownPlace(const toolkit::UpDown& upDown) const {
    wxRect place = PlaceOf(upDown);
    const toolkit::Edit* buddy = upDown.GetBuddy();
    if (buddy != nullptr && upDown.HasStyle(res::kAlignRight)) {
        // Sits against its buddy's right edge, as tall as the buddy.
        const wxRect buddyPlace = PlaceOf(*buddy);
        place.x = buddyPlace.GetRight() + 1;
        place.y = buddyPlace.y;
        place.height = buddyPlace.height;
    }
    return place;
}

wxWindow* DialogView::CreateUpDown(toolkit::UpDown& upDown) {
    return new UpDownArrows(m_container, UpDownPlace(upDown),
                            [this, &upDown](int step) { UserAction([&upDown, step] { upDown.StepByUser(step); }); });
}

wxWindow* DialogView::CreateButton(toolkit::Button& button) {
    const wxRect place = PlaceOf(button);
    auto* widget = new wxButton(m_container, wxID_ANY, FromUtf8(button.Template().text), place.GetPosition(),
                                place.GetSize());
    const int id = button.Id();
    widget->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { UserAction([this, id] { m_dialog.CommandByUser(id); }); });
    return widget;
}

wxWindow* DialogView::CreateStatic(const toolkit::Static& label) {
    const wxRect place = PlaceOf(label);
    auto* text = new wxStaticText(m_container, wxID_ANY, FromUtf8(label.Text()), place.GetPosition(),
                                  place.GetSize(), wxST_NO_AUTORESIZE);
    // The template's box, unless this font needs a few pixels more for the
    // text (a wider glyph, an underscore below the line): a label is there
    // to be read, and the boxes leave room around them.
    text->SetFont(m_font);
    const wxSize needed = text->GetBestSize();
    text->SetSize(place.x, place.y, std::max(place.width, needed.x), std::max(place.height, needed.y));
    return text;
}

void DialogView::AddChild(toolkit::Dialog& child) {
    // Placed in this dialog's units: that is how the parent gives the place.
    auto* panel = new wxPanel(m_container, wxID_ANY, m_units.Point(child.Placement()), m_units.Size(child.Placement()),
                              wxTAB_TRAVERSAL | wxBORDER_NONE);
    panel->Show(child.IsVisible());
    auto view = std::make_unique<DialogView>(child, panel, m_afterUserAction);
    const DialogUnits& units = m_units;
    child.SetListener([&child, panel, &units] {
        panel->SetSize(units.Rect(child.Placement()));
        panel->Show(child.IsVisible());
    });
    m_children.push_back(std::move(view));
}

const DialogView* DialogView::Find(const toolkit::Dialog* dialog) const {
    if (dialog == &m_dialog) return this;
    for (const auto& child : m_children) {
        if (const DialogView* found = child->Find(dialog)) return found;
    }
    return nullptr;
}

wxWindow* DialogView::Widget(int id) const {
    for (const auto& binding : m_bindings) {
        if (binding->model->Id() == id) return binding->widget;
    }
    return nullptr;
}

DialogView::Binding* DialogView::BindingOf(const toolkit::Control* model) {
    for (const auto& binding : m_bindings) {
        if (binding->model == model) return binding.get();
    }
    return nullptr;
}

// ---------------------------------------------------------------- model to widget

void DialogView::Sync(Binding& binding) {
    if (binding.widget == nullptr) return;  // the model changed while its widget was being made
    const bool wasSyncing = m_syncing;
    m_syncing = true;
    toolkit::Control& model = *binding.model;
    if (binding.widget->IsEnabled() != model.IsEnabled()) binding.widget->Enable(model.IsEnabled());
    if (binding.widget->IsShown() != model.IsVisible()) binding.widget->Show(model.IsVisible());
    if (const auto* list = dynamic_cast<const toolkit::ComboBox*>(&model)) SyncList(binding, *list);
    if (const auto* edit = dynamic_cast<const toolkit::Edit*>(&model)) SyncEdit(binding, *edit);
    if (const auto* log = dynamic_cast<const toolkit::LogPane*>(&model)) SyncLog(binding, *log);
    if (const auto* label = dynamic_cast<const toolkit::Static*>(&model);
        label != nullptr && model.Kind() == res::ControlKind::Static && label->Text() != binding.text) {
        binding.text = label->Text();
        binding.widget->SetLabel(FromUtf8(binding.text));
    }
    if (const auto* upDown = dynamic_cast<const toolkit::UpDown*>(&model)) {
        binding.widget->SetSize(UpDownPlace(*upDown));  // its buddy may have changed
        binding.widget->Refresh();
    }
    m_syncing = wasSyncing;
}

void DialogView::SyncList(Binding& binding, const toolkit::ComboBox& list) {
    auto* choice = static_cast<wxChoice*>(binding.widget);
    if (binding.entries != list.Entries()) {
        binding.entries = list.Entries();
        wxArrayString entries;
        for (const std::string& entry : binding.entries) entries.Add(FromUtf8(entry));
        choice->Set(entries);
    }
    const int selection = list.GetCurSel() < 0 ? wxNOT_FOUND : list.GetCurSel();
    if (choice->GetSelection() != selection) choice->SetSelection(selection);
}

void DialogView::SyncEdit(Binding& binding, const toolkit::Edit& edit) {
    auto* text = static_cast<wxTextCtrl*>(binding.widget);
    // The limit holds the operator's typing only. A longer text that the
    // program writes (an up-down writes "4,095" into a box of four
    // characters) is shown whole: GTK would show nothing of it, so the
    // limit is lifted while it stands there.
    const bool fits = edit.LimitText() <= 0 ||
                      FromUtf8(edit.GetWindowText()).length() <= static_cast<size_t>(edit.LimitText());
    const int limit = fits ? edit.LimitText() : 0;
    if (binding.limit != limit) {
        binding.limit = limit;
        text->SetMaxLength(static_cast<unsigned long>(std::max(0, binding.limit)));
    }
    // Only a real change is written: rewriting the same text would move the
    // caret under the operator's fingers.
    if (ToUtf8(text->GetValue()) != edit.GetWindowText()) {
        text->ChangeValue(FromUtf8(edit.GetWindowText()));
        text->SetInsertionPointEnd();  // after an arrow step the caret stays where the operator types
    }
    binding.text = edit.GetWindowText();
}

void DialogView::SyncLog(Binding& binding, const toolkit::LogPane& log) {
    auto* text = static_cast<wxTextCtrl*>(binding.widget);
    if (text->IsEditable() == log.IsReadOnly()) text->SetEditable(!log.IsReadOnly());
    const std::string now = log.Text();
    if (now == binding.text) return;
    // Appending is the common case and cheap; anything else (a trimmed
    // start, Clear) replaces the whole text.
    const bool appended = now.size() > binding.text.size() && now.compare(0, binding.text.size(), binding.text) == 0 &&
                          (binding.text.empty() || binding.text.back() != '\r');
    if (appended) {
        text->AppendText(LogDisplayText(std::string_view(now).substr(binding.text.size())));
    } else {
        text->ChangeValue(LogDisplayText(now));
    }
    binding.text = now;
    text->ShowPosition(text->GetLastPosition());
}

// ---------------------------------------------------------------- widget to model

void DialogView::UserAction(const std::function<void()>& action) {
    action();
    if (m_afterUserAction) m_afterUserAction();
}

void DialogView::OnListChosen(Binding& binding) {
    if (m_syncing) return;
    auto& list = dynamic_cast<toolkit::ComboBox&>(*binding.model);
    const int chosen = static_cast<wxChoice*>(binding.widget)->GetSelection();
    UserAction([this, &list, &binding, chosen] {
        if (!list.SelectByUser(chosen)) Sync(binding);  // refused: the widget shows the model again
    });
}

void DialogView::OnTextTyped(Binding& binding) {
    if (m_syncing) return;
    auto& edit = dynamic_cast<toolkit::Edit&>(*binding.model);
    const std::string typed = ToUtf8(static_cast<wxTextCtrl*>(binding.widget)->GetValue());
    UserAction([this, &edit, &binding, typed] {
        if (!edit.TypeByUser(typed)) Sync(binding);  // refused (a pasted non-digit): back to the model's text
    });
}

void DialogView::OnEditKey(Binding& binding, wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if ((key != WXK_UP && key != WXK_DOWN) || event.HasAnyModifiers()) {
        event.Skip();
        return;
    }
    // The arrow keys step an up-down that has this edit as its buddy and answers them.
    for (const auto& other : m_bindings) {
        auto* upDown = dynamic_cast<toolkit::UpDown*>(other->model);
        if (upDown != nullptr && upDown->GetBuddy() == binding.model && upDown->HasStyle(res::kArrowKeys)) {
            UserAction([upDown, key] { upDown->StepByUser(key == WXK_UP ? +1 : -1); });
            return;
        }
    }
    event.Skip();
}

}  // namespace gui
