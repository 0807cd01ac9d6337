/*
 * Ties each command to the dialog class of its page, in one table whose entries carry a function
 * that makes the page. Commands of one family share a class, so I00, I01 and I02 each get an
 * object of their own from CI00_2Dialog. The table's order has to stay in step with
 * res::kCommands, because pages and list rows are matched by index alone.
 */
#include "app/catalogue.h"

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

namespace {

// Gives every page class a function of the same type, so that its address can stand in the table.
// The page has to derive from CCommandPage and be constructible without arguments; the caller owns
// the result.
template <class Page>
std::unique_ptr<CCommandPage> Make() {
    return std::make_unique<Page>();
}

}  // namespace

// The table is a local static: built on the first call and valid until the program ends, so the
// reference may be kept.
const std::array<CatalogueEntry, kCommandCount>& Catalogue() {
    // Counting from 0, entry 30 is IFL, the position kStartCommand names; an entry put in before
    // it would shift that. The leading numbers do not follow the order (IE3 with 144 stands before
    // IG0 with 143), so they give no position. The flag is true just where several entries share a
    // class.
    static const std::array<CatalogueEntry, kCommandCount> catalogue = {{
        CatalogueEntry{130, "I00", true, &Make<CI00_2Dialog>},
        CatalogueEntry{130, "I01", true, &Make<CI00_2Dialog>},
        CatalogueEntry{130, "I02", true, &Make<CI00_2Dialog>},
        CatalogueEntry{132, "I1D", false, &Make<CI1DDialog>},
        CatalogueEntry{133, "I55", true, &Make<CI55_7Dialog>},
        CatalogueEntry{133, "I56", true, &Make<CI55_7Dialog>},
        CatalogueEntry{133, "I57", true, &Make<CI55_7Dialog>},
        CatalogueEntry{134, "I58", true, &Make<CI58_ADialog>},
        CatalogueEntry{134, "I59", true, &Make<CI58_ADialog>},
        CatalogueEntry{134, "I5A", true, &Make<CI58_ADialog>},
        CatalogueEntry{135, "I73", false, &Make<CI73Dialog>},
        CatalogueEntry{136, "I8D", false, &Make<CI8DDialog>},
        CatalogueEntry{137, "IA1", false, &Make<CIA1Dialog>},
        CatalogueEntry{138, "IC1", false, &Make<CIC1Dialog>},
        CatalogueEntry{139, "ICK", false, &Make<CICKDialog>},
        CatalogueEntry{140, "IE0", false, &Make<CIE0Dialog>},
        CatalogueEntry{141, "IE1", false, &Make<CIE1Dialog>},
        CatalogueEntry{142, "IE2", false, &Make<CIE2Dialog>},
        CatalogueEntry{144, "IE3", false, &Make<CIE3Dialog>},
        CatalogueEntry{143, "IG0", true, &Make<CIG0_2Dialog>},
        CatalogueEntry{143, "IG1", true, &Make<CIG0_2Dialog>},
        CatalogueEntry{143, "IG2", true, &Make<CIG0_2Dialog>},
        CatalogueEntry{145, "IGP", false, &Make<CIGPDialog>},
        CatalogueEntry{150, "IGQ", false, &Make<CIGQDialog>},
        CatalogueEntry{151, "IGR", false, &Make<CIGRDialog>},
        CatalogueEntry{152, "IL0", false, &Make<CIL0Dialog>},
        CatalogueEntry{146, "IR0", false, &Make<CIR0Dialog>},
        CatalogueEntry{147, "IRS", false, &Make<CIRSDialog>},
        CatalogueEntry{153, "IRT", false, &Make<CIRTDialog>},
        CatalogueEntry{148, "N", false, &Make<CNDialog>},
        CatalogueEntry{149, "IFL", false, &Make<CIFLDialog>},
        CatalogueEntry{154, "IPT", false, &Make<CIPTDialog>},
        CatalogueEntry{131, "", false, &Make<CDbgDialog>},
    }};
    return catalogue;
}
