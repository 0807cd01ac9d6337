#pragma once
// The widgets of one dialog model: one wxWidgets window per control of its
// template, placed in the template's dialog units, and bound both ways:
// the model's listener updates the widget, the operator's actions on the
// widget go to the model through its "ByUser" operations. Child dialogs
// (the main window's pages) become panels with views of their own.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/window.h>

#include "gui/dialog_units.h"
#include "toolkit/dialog.h"

namespace gui {

class DialogView {
public:
    // Builds the widgets of `dialog` inside `container`. `afterUserAction`
    // runs after every operator action has reached the models (the modal
    // window uses it to end when the dialog has ended).
    DialogView(toolkit::Dialog& dialog, wxWindow* container, std::function<void()> afterUserAction);
    ~DialogView();
    DialogView(const DialogView&) = delete;
    DialogView& operator=(const DialogView&) = delete;

    // Adds a child dialog as a panel, placed and shown as the child model says.
    void AddChild(toolkit::Dialog& child);

    toolkit::Dialog& Model() const { return m_dialog; }
    wxWindow* Container() const { return m_container; }
    const DialogUnits& Units() const { return m_units; }
    // The view of `dialog` among this one and its children, or nullptr.
    const DialogView* Find(const toolkit::Dialog* dialog) const;
    // The widget of control `id` (this dialog only), or nullptr.
    wxWindow* Widget(int id) const;

private:
    struct Binding {
        toolkit::Control* model;
        wxWindow* widget;
        std::vector<std::string> entries;  // a list's entries as the widget has them
        std::string text;                  // a text as the widget has it
        int limit = -1;                    // an edit's length limit as the widget has it
    };

    void Build();
    wxWindow* CreateWidget(Binding& binding);
    wxWindow* CreateList(toolkit::ComboBox& list);
    wxWindow* CreateEdit(toolkit::Edit& edit);
    wxWindow* CreateLog(toolkit::LogPane& log);
    wxWindow* CreateUpDown(toolkit::UpDown& upDown);
    wxWindow* CreateButton(toolkit::Button& button);
    wxWindow* CreateStatic(const toolkit::Static& label);
    wxRect PlaceOf(const toolkit::Control& control) const;
    wxRect UpDownPlace(const toolkit::UpDown& upDown) const;

    // Model to widget; the guard keeps the widget's own events from going
    // back into the model while it is updated.
    void Sync(Binding& binding);
    void SyncList(Binding& binding, const toolkit::ComboBox& list);
    void SyncEdit(Binding& binding, const toolkit::Edit& edit);
    void SyncLog(Binding& binding, const toolkit::LogPane& log);

    // Widget to model.
    void OnListChosen(Binding& binding);
    void OnTextTyped(Binding& binding);
    void OnEditKey(Binding& binding, wxKeyEvent& event);
    void UserAction(const std::function<void()>& action);

    Binding* BindingOf(const toolkit::Control* model);

    toolkit::Dialog& m_dialog;
    wxWindow* m_container;
    std::function<void()> m_afterUserAction;
    wxFont m_font;
    DialogUnits m_units;
    std::vector<std::unique_ptr<Binding>> m_bindings;
    std::vector<std::unique_ptr<DialogView>> m_children;
    bool m_syncing = false;
};

}  // namespace gui
