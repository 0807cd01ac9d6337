#pragma once
// A dialog built from its template: it owns one model per control of the
// template, binds the members of the class to them by number (data
// exchange) and runs its initialisation hook once when it is created.
#include <functional>
#include <memory>
#include <vector>

#include "res/templates.h"
#include "toolkit/controls.h"
#include "toolkit/frontend.h"

namespace toolkit {

class Dialog;

class DataExchange {
public:
    explicit DataExchange(Dialog& dialog) : m_dialog(dialog) {}
    // Binds `member` to control `id`; a missing control or one of another
    // kind is a fault of the program and leaves `member` null.
    template <class Model>
    void Bind(int id, Model*& member);

private:
    Dialog& m_dialog;
};

class Dialog {
public:
    explicit Dialog(int templateId);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    const res::DialogTemplate& Template() const { return *m_template; }
    int TemplateId() const { return m_template->id; }

    // Builds the control models, binds them and initialises the dialog.
    // A child dialog starts hidden until ShowWindow.
    bool Create(Dialog* parent);
    bool IsCreated() const { return m_created; }
    // Creates the dialog (if not yet) and runs it modally through the front end.
    int DoModal();
    void EndDialog(int result);
    bool HasEnded() const { return m_ended; }
    int Result() const { return m_result; }

    Control* GetDlgItem(int id) const;
    template <class Model>
    Model* Item(int id) const {
        return dynamic_cast<Model*>(GetDlgItem(id));
    }
    const std::vector<std::unique_ptr<Control>>& Controls() const { return m_controls; }
    Dialog* GetParent() const { return m_parent; }

    bool IsVisible() const { return m_visible; }
    void ShowWindow(bool visible);
    // Place and size within the parent, in the parent's dialog units.
    void MoveWindow(const res::Rect& rect);
    const res::Rect& Placement() const { return m_placement; }

    // A button of the dialog was pressed: 1 is OK, 2 Cancel (also Escape and
    // the close box); the others go to their buttons' handlers.
    void CommandByUser(int id);
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }

    // The front end's listener for visibility and placement changes.
    void SetListener(std::function<void()> listener) { m_listener = std::move(listener); }

protected:
    virtual void DoDataExchange(DataExchange& dx);
    virtual bool OnInitDialog() { return true; }
    int MessageBox(std::string_view text, unsigned type = MB_OK | MB_ICONERROR) const;

private:
    const res::DialogTemplate* m_template;
    Dialog* m_parent = nullptr;
    std::vector<std::unique_ptr<Control>> m_controls;
    bool m_created = false;
    bool m_ended = false;
    int m_result = 0;
    bool m_visible = false;
    res::Rect m_placement;
    std::function<void()> m_listener;
};

template <class Model>
void DataExchange::Bind(int id, Model*& member) {
    member = m_dialog.Item<Model>(id);
}

// The caption of the program's message boxes.
inline constexpr std::string_view kAppTitle = "tr-mx8qn-l_tool";

}  // namespace toolkit
