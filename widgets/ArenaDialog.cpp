/*
 * Builds the three dialogs from their layout files and fills in their texts. Each create() goes
 * through Make, which runs init(); init() calls LoadLayout to find the shared widgets and then
 * sets the buttons' starting looks. The setters use the widget pointers unchecked, so they rely on
 * an init() that succeeded, and create() returns null when it did not.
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

// The dynamic_cast gives null for a missing name and for a widget of another type alike, so
// callers need one null test for both.
template <typename T>
T* Find(engine::Node* root, const char* name) {
    return dynamic_cast<T*>(Helper::seekWidgetByName(root, name));
}

template <typename T>
T* Make() {
    T* dialog = new T();
    if (!dialog->init()) {
        // Deleted directly, because autorelease() is reached only after init() succeeds.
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
    // An unknown holder name leaves m_pContent null below, so the load fails at the shared check.
    engine::Node* holder = contentHolder ? Helper::seekWidgetByName(panel, contentHolder) : panel;
    m_pTitle = Find<Text>(panel, "text_arenadialog_title");
    m_pContent = holder ? Find<Text>(holder, "text_arenadialog_content") : nullptr;
    m_pOkBtn = Find<Button>(panel, "button_arenadialog_ok");
    m_pCancelBtn = withCancel ? Find<Button>(panel, "button_arenadialog_cancel") : nullptr;
    // A missing cancel button counts only when one was asked for. The tree is attached after this
    // check, so on false the pointers set above must not be used.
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
    m_pContent->setFontSize(kContentFontSize);
    m_pContent->setString(text);
    // Stops the widget from sizing itself to its text, so that the fixed size set next holds.
    m_pContent->ignoreContentAdaptWithSize(false);
    m_pContent->setContentSize(engine::Size(400, 110));
}

// Sets font and area together, as setContentText does, so either call fully replaces the other's
// look.
void ArenaDialog::setDetailText(const std::string& text) {
    m_pContent->setFontSize(kDetailFontSize);
    m_pContent->setString(text);
    m_pContent->ignoreContentAdaptWithSize(false);
    m_pContent->setContentSize(engine::Size(540, 150));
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

ArenaUpdateDialog* ArenaUpdateDialog::create() { return Make<ArenaUpdateDialog>(); }

bool ArenaUpdateDialog::init() {
    if (!Layer::init() || !LoadLayout("arenaupdatedialog.csb", true, "scrollView_arenadialog")) return false;
    m_pScrollView = Find<ScrollView>(m_pPanel, "scrollView_arenadialog");
    m_pBodyFrame = Find<Button>(m_pPanel, "button_arenadialog_bodyframe");
    // The null tests come first, so Attach gets only widgets that were found.
    if (!m_pScrollView || !m_pBodyFrame || !m_scroller.Attach(m_pScrollView, m_pContent)) return false;
    m_pBodyFrame->setTouchEnabled(false);
    m_pBodyFrame->setHighlighted(false);
    m_pOkBtn->setHighlighted(false);
    m_pCancelBtn->setHighlighted(false);
    return true;
}

void ArenaUpdateDialog::setContentText(const std::string& text) {
    m_pContent->setString(text);
    // Relayout must follow the new string and precede Scrolls(), since the flag records the result
    // for this text and is refreshed only here.
    m_scroller.Relayout();
    m_bLongContent = m_scroller.Scrolls();
}

void ArenaUpdateDialog::setBodyFocusLook(bool focused) { m_pBodyFrame->setHighlighted(focused); }
