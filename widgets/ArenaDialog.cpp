/*
 * Builds the three dialogs from layout files: Make runs init, init calls LoadLayout to find the
 * widgets, and the setters write straight through the pointers found. The setters test nothing for
 * null, so they rely on create returning a dialog only after init succeeded. The update dialog
 * also measures its text and derives from that height where the text sits and how far it can
 * scroll.
 */
#include "ArenaDialog.h"

#include "layout/CSLoader.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/ScrollView.h"
#include "ui/Text.h"

using engine::ui::Button;
using engine::ui::Helper;
using engine::ui::ScrollView;
using engine::ui::Text;

namespace {

constexpr const char* kPanel = "panel_arenadialog_content_bk";

template <typename T>
T* Find(engine::Node* root, const char* name) {
    // The cast gives null when the name belongs to another kind of widget, so a wrong type is
    // handled like a missing widget.
    return dynamic_cast<T*>(Helper::seekWidgetByName(root, name));
}

template <typename T>
T* Make() {
    T* dialog = new T();
    if (!dialog->init()) {
        // The dialog is not in the autorelease pool yet, so a failed one is deleted directly.
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    return dialog;
}

}  // namespace

// --- ArenaDialogBase ------------------------------------------------------------------------------

bool ArenaDialogBase::LoadLayout(const char* file, bool withCancel, const char* contentHolder) {
    engine::Node* root = engine::CSLoader::createNode(file);
    engine::Node* panel = root ? Helper::seekWidgetByName(root, kPanel) : nullptr;
    if (!panel) return false;
    engine::Node* holder = contentHolder ? Helper::seekWidgetByName(panel, contentHolder) : panel;
    m_pTitle = Find<Text>(panel, "text_arenadialog_title");
    // A holder that was asked for but not found leaves this null, and the joint check below then
    // reports failure.
    m_pContent = holder ? Find<Text>(holder, "text_arenadialog_content") : nullptr;
    m_pOkBtn = Find<Button>(panel, "button_arenadialog_ok");
    m_pCancelBtn = withCancel ? Find<Button>(panel, "button_arenadialog_cancel") : nullptr;
    if (!m_pTitle || !m_pContent || !m_pOkBtn || (withCancel && !m_pCancelBtn)) return false;
    m_pPanel = panel;
    addChild(root);
    return true;
}

void ArenaDialogBase::setTitleText(const std::string& text) { m_pTitle->setString(text); }

// --- ArenaDialog ----------------------------------------------------------------------------------

ArenaDialog* ArenaDialog::create() { return Make<ArenaDialog>(); }

bool ArenaDialog::init() {
    if (!Layer::init() || !LoadLayout("arenatipsdialog.csb", false)) return false;
    m_pOkBtn->setHighlighted(true);
    return true;
}

void ArenaDialog::setContentText(const std::string& text) {
    m_pContent->setString(text);
    // Adapting to the text is switched off first; otherwise the text's own size would win over the
    // fixed one.
    m_pContent->ignoreContentAdaptWithSize(false);
    m_pContent->setContentSize(engine::Size(400, 110));
}

// --- ArenaTwoDialog -------------------------------------------------------------------------------

ArenaTwoDialog* ArenaTwoDialog::create() { return Make<ArenaTwoDialog>(); }

bool ArenaTwoDialog::init() {
    if (!Layer::init() || !LoadLayout("arenatwobtndialog.csb", true)) return false;
    m_pOkBtn->setHighlighted(false);
    m_pCancelBtn->setHighlighted(false);
    return true;
}

void ArenaTwoDialog::setContentText(const std::string& text) { m_pContent->setString(text); }

// --- ArenaUpdateDialog ----------------------------------------------------------------------------

UpdateBodyLayout ComputeUpdateBodyLayout(float height) {
    // Height 100 is short: b is 180, so textY and the area are both 180 and the inner height stays
    // 0. Height 300 is long: b is 310, textY is 310 + 130 / 2 = 375, the area is 620 - 160 = 460
    // and the inner height is 150 / 2 + 300 = 375.
    const int h = ArenaUpdateDialog::kBodyHeight;
    UpdateBodyLayout out{};
    // A long text gets 10 points of room and loses its fraction: 300.7 gives 310.
    const int b = height < h ? h : int(height) + 10;
    out.textY = float(b);
    out.areaHeight = float(b);
    out.innerHeight = 0;
    out.longContent = height >= h;
    if (out.longContent) {
        // Integer halvings, truncated toward zero.
        out.textY = float(b + (b - h) / 2);
        out.areaHeight = float(2 * b - 160);
        // Equal to textY for whole heights. The fraction of the height is kept here, so 300.5
        // gives 375.5 against a textY of 375.
        out.innerHeight = float((b - 160) / 2) + height;
    }
    return out;
}

ArenaUpdateDialog* ArenaUpdateDialog::create() { return Make<ArenaUpdateDialog>(); }

bool ArenaUpdateDialog::init() {
    if (!Layer::init() || !LoadLayout("arenaupdatedialog.csb", true, "scrollView_arenadialog")) return false;
    // LoadLayout used the scroll view just as the place to search for the content text, so it is
    // fetched here with its own type. On failure, create deletes the dialog together with the
    // layout already attached.
    m_pScrollView = Find<ScrollView>(m_pPanel, "scrollView_arenadialog");
    if (!m_pScrollView) return false;
    m_pOkBtn->setHighlighted(false);
    m_pCancelBtn->setHighlighted(false);
    return true;
}

void ArenaUpdateDialog::setContentText(const std::string& text) {
    // The natural height of the text, wrapped to the body width.
    m_pContent->ignoreContentAdaptWithSize(false);
    // Height 0 lets the text wrap without a limit. It has to be set again on each call, because
    // the area height left by an earlier text would otherwise affect the measurement.
    m_pContent->setTextAreaSize(engine::Size(kBodyWidth, 0));
    m_pContent->setString(text);
    const float height = m_pContent->getVirtualRendererSize().height;
    const UpdateBodyLayout layout = ComputeUpdateBodyLayout(height);
    m_pContent->setPosition(engine::Vec2(0, layout.textY));
    m_pContent->setTextAreaSize(engine::Size(kBodyWidth, layout.areaHeight));
    m_bLongContent = layout.longContent;
    if (m_bLongContent) m_pScrollView->setInnerContainerSize(engine::Size(kBodyWidth, layout.innerHeight));
}
