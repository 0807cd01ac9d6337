/*
 * Builds page objects from a constant table that pairs template ids with creation functions.
 * CreatePage checks the index, takes the command's template from res::kCommands and hands it to
 * CreatePageFor, which scans the table. Back in CreatePage, the command's own code is set only
 * when the template alone does not determine one. The calls share no changing state here, and each
 * page belongs to the caller.
 */
#include "pages/page_factory.h"

#include "pages/CDbgDialog.h"
#include "pages/CI00_2Dialog.h"
#include "pages/CI1DDialog.h"
#include "pages/CI55_7Dialog.h"
#include "pages/CI58_ADialog.h"
#include "pages/CI73Dialog.h"
#include "pages/CI8DDialog.h"
#include "pages/CIA1Dialog.h"
#include "pages/CIC1Dialog.h"
#include "pages/CICKDialog.h"
#include "pages/CIE0Dialog.h"
#include "pages/CIE1Dialog.h"
#include "pages/CIE2Dialog.h"
#include "pages/CIE3Dialog.h"
#include "pages/CIFLDialog.h"
#include "pages/CIG0_2Dialog.h"
#include "pages/CIGPDialog.h"
#include "pages/CIGQDialog.h"
#include "pages/CIGRDialog.h"
#include "pages/CIL0Dialog.h"
#include "pages/CIPTDialog.h"
#include "pages/CIR0Dialog.h"
#include "pages/CIRSDialog.h"
#include "pages/CIRTDialog.h"
#include "pages/CNDialog.h"
#include "res/commands.h"

namespace {

using PageFactory = std::unique_ptr<CCommandPage> (*)();

// A constructor's address cannot be taken, so each instantiation wraps one in a plain function
// that the table can point to. Page must be default constructible and convert to CCommandPage
// through its pointer.
template <class Page>
std::unique_ptr<CCommandPage> Make() {
    return std::make_unique<Page>();
}

struct PageClass {
    int templateId;
    PageFactory create;
};

// The page class built from each template, in template order.
constexpr PageClass kPageClasses[] = {
    {res::hide_switch::kTemplate, &Make<CI00_2Dialog>},
    {res::debug_page::kTemplate, &Make<CDbgDialog>},
    {res::id_change::kTemplate, &Make<CI1DDialog>},
    {res::offset_gain::kOffsetTemplate, &Make<CI55_7Dialog>},
    {res::offset_gain::kGainTemplate, &Make<CI58_ADialog>},
    {res::gamma_switch::kTemplate, &Make<CI73Dialog>},
    {res::test_pattern::kTemplate, &Make<CI8DDialog>},
    {res::no_argument::kModelNameTemplate, &Make<CIA1Dialog>},
    {res::mode_switch::kTemplate, &Make<CIC1Dialog>},
    {res::clock_switch::kTemplate, &Make<CICKDialog>},
    {res::size_judgement::kTemplate, &Make<CIE0Dialog>},
    {res::size_switch::kTemplate, &Make<CIE1Dialog>},
    {res::channel_table::kEdidTemplate, &Make<CIE2Dialog>},
    {res::gamma_rewrite::kTemplate, &Make<CIG0_2Dialog>},
    {res::size_values::kTemplate, &Make<CIE3Dialog>},
    {res::strength::kTemplate, &Make<CIGPDialog>},
    {res::register_access::kTemplate, &Make<CIR0Dialog>},
    {res::no_argument::kSettingsResetTemplate, &Make<CIRSDialog>},
    {res::no_argument::kLinkCheckTemplate, &Make<CNDialog>},
    {res::flash_write::kTemplate, &Make<CIFLDialog>},
    {res::screen_mode::kTemplate, &Make<CIGQDialog>},
    {res::channel_table::kLutTemplate, &Make<CIGRDialog>},
    {res::panel_led::kTemplate, &Make<CIL0Dialog>},
    {res::no_argument::kUnitResetTemplate, &Make<CIRTDialog>},
    {res::gradation::kTemplate, &Make<CIPTDialog>},
};

}  // namespace

// Sets no code itself: for a template that several commands share, CreatePage adds it afterwards.
std::unique_ptr<CCommandPage> CreatePageFor(int templateId) {
    for (const PageClass& pageClass : kPageClasses) {
        // The first match wins, so a second row for the same template would never be reached.
        if (pageClass.templateId == templateId) return pageClass.create();
    }
    return nullptr;
}

std::unique_ptr<CCommandPage> CreatePage(int index) {
    // Must come before the lookup below, which has no bounds check of its own.
    if (index < 0 || index >= res::kCommandCount) return nullptr;
    const res::Command& command = res::kCommands[index];
    // Null when no row serves the template; it then skips the code step and goes to the caller as
    // it is.
    std::unique_ptr<CCommandPage> page = CreatePageFor(command.templateId);
    // Where other commands use the template too, the shared class cannot
    // know which of them a page object is for: the table has no code for
    // the template alone.
    if (page != nullptr && res::CodeOfTemplate(command.templateId).empty()) page->SetCode(command.code);
    return page;
}
