#pragma once
// The main window: the unit's ID, Set or Req, the command list, the page of
// the selected command over the frame, Execute, Clear and the log pane.
#include <array>
#include <functional>
#include <memory>

#include "app/catalogue.h"
#include "app/unit_pages.h"
#include "pages/command_page.h"
#include "toolkit/dialog.h"

class CMainDlg : public toolkit::Dialog, public UnitPages {
public:
    static constexpr int kLogLimit = 32768;
    static constexpr unsigned kAboutCommand = 0x10;  // system menu entry of the About box
    static constexpr unsigned kSnapshotCommand = 0x20;  // the entry that saves a snapshot of the unit

    // The window of one unit: its pages run their commands on `session`.
    explicit CMainDlg(UnitSession& session);
    ~CMainDlg() override;

    void OnCommandSelChange();
    void OnExecute();
    void OnClear();
    // A system command; the About entry opens the About box.
    void OnSysCommand(unsigned id);
    // The text of the system menu's About entry ("" when there is none).
    std::string_view AboutMenuText() const;
    // The text of the entry beside it, which saves a snapshot of the unit's
    // settings.
    std::string_view SnapshotMenuText() const;

    // CommandHost
    std::string SelectedIdText() const override;
    int SetReqIndex() const override;
    void AppendLog(std::string_view text) override;

    // UnitPages: the log tap sees the lines the log pane shows.
    UnitSession& Session() const override { return m_session; }
    CCommandPage& Page(int index) const override { return *m_pages[static_cast<size_t>(index)]; }
    void SelectSetReq(int index) override;
    bool RunExclusive(const std::function<void()>& work) override;
    void ExecutePage(int index) override;
    void SetLogTap(LogSink* tap) override { m_logTap = tap; }

    int VisiblePage() const;  // -1 when none is shown

    toolkit::Static* m_frame = nullptr;
    toolkit::ComboBox* m_idCombo = nullptr;
    toolkit::ComboBox* m_commandCombo = nullptr;
    toolkit::ComboBox* m_setReqCombo = nullptr;
    toolkit::LogPane* m_log = nullptr;

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override;
    bool OnInitDialog() override;

private:
    void CreatePages();
    void PlacePages();

    std::array<std::unique_ptr<CCommandPage>, res::kCommandCount> m_pages;
    UnitSession& m_session;
    LogSink* m_logTap = nullptr;
};
