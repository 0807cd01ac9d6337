/*
 * Eight numbers, each with an edit and a spin, go out together in one Set line; no field is marked
 * for Req, so a request carries none of them. DoDataExchange has to run before OnInitDialog, which
 * sets up the controls through the bound pointers.
 */
#pragma once
#include "pages/line_page.h"
#include "pages/page_setup.h"
#include "res/control_ids.h"
#include "res/lists.h"

// The four stored sizes: all eight values in one line, H then V of
// size 1 to size 4 (the controls of size 1 are numbered above the others).
class CIE3Dialog : public CLinePage {
public:
    CIE3Dialog() : CLinePage(res::size_values::kTemplate, kLine) {}

protected:
    // A control left out here keeps its null pointer, and InitSpin would then be handed null for
    // it.
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(res::size_values::kSize1HEdit, m_size1HEdit);
        dx.Bind(res::size_values::kSize1HSpin, m_size1HSpin);
        dx.Bind(res::size_values::kSize1VEdit, m_size1VEdit);
        dx.Bind(res::size_values::kSize1VSpin, m_size1VSpin);
        dx.Bind(res::size_values::kSize2HEdit, m_size2HEdit);
        dx.Bind(res::size_values::kSize2HSpin, m_size2HSpin);
        dx.Bind(res::size_values::kSize2VEdit, m_size2VEdit);
        dx.Bind(res::size_values::kSize2VSpin, m_size2VSpin);
        dx.Bind(res::size_values::kSize3HEdit, m_size3HEdit);
        dx.Bind(res::size_values::kSize3HSpin, m_size3HSpin);
        dx.Bind(res::size_values::kSize3VEdit, m_size3VEdit);
        dx.Bind(res::size_values::kSize3VSpin, m_size3VSpin);
        dx.Bind(res::size_values::kSize4HEdit, m_size4HEdit);
        dx.Bind(res::size_values::kSize4HSpin, m_size4HSpin);
        dx.Bind(res::size_values::kSize4VEdit, m_size4VEdit);
        dx.Bind(res::size_values::kSize4VSpin, m_size4VSpin);
    }
    // Each spin is paired with its edit and starts at the top of its range, so an untouched page
    // holds 2048 by 2400 for all four sizes. The ranges are the same as those of the explicit size
    // in CIE1Dialog.
    bool OnInitDialog() override {
        InitSpin(m_size1HSpin, m_size1HEdit, 1, 2048, 2048);
        InitSpin(m_size1VSpin, m_size1VEdit, 1, 2400, 2400);
        InitSpin(m_size2HSpin, m_size2HEdit, 1, 2048, 2048);
        InitSpin(m_size2VSpin, m_size2VEdit, 1, 2400, 2400);
        InitSpin(m_size3HSpin, m_size3HEdit, 1, 2048, 2048);
        InitSpin(m_size3VSpin, m_size3VEdit, 1, 2400, 2400);
        InitSpin(m_size4HSpin, m_size4HEdit, 1, 2048, 2048);
        InitSpin(m_size4VSpin, m_size4VEdit, 1, 2400, 2400);
        return true;
    }

private:
    // The row order is the order on the line, and the values carry no labels, so swapping two rows
    // would send H as V. The values come from the spins, not from the edits' text. With size 1 at
    // 1024 by 768 and the rest untouched, they run 1024, 768, 2048, 2400, 2048, 2400, 2048, 2400.
    static constexpr LineField kLine[] = {
        {" ", res::size_values::kSize1HSpin, Writes::Position, SentIn::SetOnly},  // size 1 H
        {" ", res::size_values::kSize1VSpin, Writes::Position, SentIn::SetOnly},  // size 1 V
        {" ", res::size_values::kSize2HSpin, Writes::Position, SentIn::SetOnly},  // size 2 H
        {" ", res::size_values::kSize2VSpin, Writes::Position, SentIn::SetOnly},  // size 2 V
        {" ", res::size_values::kSize3HSpin, Writes::Position, SentIn::SetOnly},  // size 3 H
        {" ", res::size_values::kSize3VSpin, Writes::Position, SentIn::SetOnly},  // size 3 V
        {" ", res::size_values::kSize4HSpin, Writes::Position, SentIn::SetOnly},  // size 4 H
        {" ", res::size_values::kSize4VSpin, Writes::Position, SentIn::SetOnly},  // size 4 V
    };
    toolkit::Edit* m_size1HEdit = nullptr;
    toolkit::UpDown* m_size1HSpin = nullptr;
    toolkit::Edit* m_size1VEdit = nullptr;
    toolkit::UpDown* m_size1VSpin = nullptr;
    toolkit::Edit* m_size2HEdit = nullptr;
    toolkit::UpDown* m_size2HSpin = nullptr;
    toolkit::Edit* m_size2VEdit = nullptr;
    toolkit::UpDown* m_size2VSpin = nullptr;
    toolkit::Edit* m_size3HEdit = nullptr;
    toolkit::UpDown* m_size3HSpin = nullptr;
    toolkit::Edit* m_size3VEdit = nullptr;
    toolkit::UpDown* m_size3VSpin = nullptr;
    toolkit::Edit* m_size4HEdit = nullptr;
    toolkit::UpDown* m_size4HSpin = nullptr;
    toolkit::Edit* m_size4VEdit = nullptr;
    toolkit::UpDown* m_size4VSpin = nullptr;
};
