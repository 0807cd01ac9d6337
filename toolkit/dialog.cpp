/*
 * Builds dialogs from resource templates and runs them through the current front end. Create makes
 * the control models, pairs up-downs with their edits, runs the data exchange and then
 * OnInitDialog. DoModal creates the dialog if needed, hands it to the front end and returns the
 * result that EndDialog stored.
 */
#include "toolkit/dialog.h"

#include "platform/debug_output.h"

namespace toolkit {
namespace {

// Every template entry yields exactly one model, with Static as the fallback, so models keep the
// template's order, which the auto-buddy pairing relies on.
std::unique_ptr<Control> MakeModel(const res::ControlTemplate& t) {
    switch (t.kind) {
        case res::ControlKind::DropDownList: return std::make_unique<ComboBox>(t);
        case res::ControlKind::Edit: return std::make_unique<Edit>(t);
        case res::ControlKind::MultiLineEdit: return std::make_unique<LogPane>(t);
        case res::ControlKind::UpDown: return std::make_unique<UpDown>(t);
        case res::ControlKind::PushButton:
        case res::ControlKind::DefaultPushButton: return std::make_unique<Button>(t);
        case res::ControlKind::Static:
        case res::ControlKind::BlackFrame:
        case res::ControlKind::Icon: return std::make_unique<Static>(t);
    }
    return std::make_unique<Static>(t);
}

// An unknown id is logged and gets a shared empty template, so the dialog's pointer is never null.
// That template is static because dialogs keep its address.
const res::DialogTemplate& TemplateOrEmpty(int id) {
    static const res::DialogTemplate empty{};
    const res::DialogTemplate* found = res::FindTemplate(id);
    if (found == nullptr) platform::DebugOutput("Dialog: no template " + std::to_string(id));
    return found != nullptr ? *found : empty;
}

}  // namespace

Dialog::Dialog(int templateId) : m_template(&TemplateOrEmpty(templateId)) {}

Dialog::~Dialog() = default;

void Dialog::DoDataExchange(DataExchange&) {}

bool Dialog::Create(Dialog* parent) {
    if (m_created) return true;
    m_parent = parent;
    for (const res::ControlTemplate& t : m_template->controls) m_controls.push_back(MakeModel(t));
    // An up-down with the auto-buddy style takes the control before it.
    for (size_t i = 1; i < m_controls.size(); ++i) {
        auto* upDown = dynamic_cast<UpDown*>(m_controls[i].get());
        if (upDown != nullptr && upDown->HasStyle(res::kAutoBuddy)) {
            // The cast gives null when the preceding control is not an Edit, a LogPane for
            // instance, and the up-down then has no buddy.
            upDown->SetBuddy(dynamic_cast<Edit*>(m_controls[i - 1].get()));
        }
    }
    m_visible = m_template->kind == res::DialogKind::Popup;
    m_placement = m_template->rect;
    m_created = true;
    // The exchange needs the models built above and runs before OnInitDialog, which can therefore
    // use what it set up.
    DataExchange dx(*this);
    DoDataExchange(dx);
    return OnInitDialog();
}

int Dialog::DoModal() {
    // A failed initialisation returns IDCANCEL without reaching the front end.
    if (!m_created && !Create(nullptr)) return IDCANCEL;
    m_ended = false;
    m_visible = true;
    CurrentFrontend().RunModal(*this);
    return m_result;
}

// Only records the result and the ended flag; the dialog and its controls stay in place.
void Dialog::EndDialog(int result) {
    m_result = result;
    m_ended = true;
}

Control* Dialog::GetDlgItem(int id) const {
    if (id == res::kNoId) return nullptr;
    for (const auto& control : m_controls) {
        if (control->Id() == id) return control.get();
    }
    return nullptr;
}

void Dialog::ShowWindow(bool visible) {
    m_visible = visible;
    if (m_listener) m_listener();
}

void Dialog::MoveWindow(const res::Rect& rect) {
    m_placement = rect;
    if (m_listener) m_listener();
}

void Dialog::CommandByUser(int id) {
    // These two ids go straight to their handlers without a button lookup, so no button's enabled
    // or visible state is consulted.
    if (id == IDOK) return OnOK();
    if (id == IDCANCEL) return OnCancel();
    if (auto* button = Item<Button>(id)) button->ClickByUser();
}

int Dialog::MessageBox(std::string_view text, unsigned type) const {
    return CurrentFrontend().MessageBox(this, text, kAppTitle, type);
}

}  // namespace toolkit
