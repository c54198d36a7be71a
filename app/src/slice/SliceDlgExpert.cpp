/*
 * Shows and stores the expert slicing settings and starts a run with them. Filling the profile box
 * sets off a chain: resetPrefCmb selects an entry, changePref loads a user profile directly or
 * fills the quality box, and onSlnChanged then loads the preset of that quality into the tab.
 * Everything is looked up by the current machine and nozzle. Loading turns "Save" on along the
 * way, so a method that knows the true state sets the button last. On OK, slice reads the tab,
 * puts its questions and hands the finished profile to SliceDlgAid.
 */
#include "slice/SliceDlgExpert.h"

#include "back/GraphMgr.h"
#include "back/TextMgr.h"
#include "back/TranslateName.h"
#include "back/UiStateMgr.h"
#include "back/VarLHeightMgr.h"
#include "back/printer/MultiComMgr.h"
#include "printerui/ConnectMgr.h"
#include "settings/ConfigMgr.h"
#include "settings/DataMgr.h"
#include "slice/SliceDlgAid.h"
#include "slice/SliceLimits.h"
#include "slice/SlotGuard.h"
#include "utils/Utils.h"
#include "widgets/MainWndAid.h"
#include "widgets/PlainText.h"
#include "widgets/FieldNote.h"
#include "widgets/UnwrittenText.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QInputDialog>
#include <QMainWindow>
#include <QMessageBox>

#include <utility>

namespace {

const TextId kInformation{14};
const TextId kWarning{37};
const int kX3gMachine = 5;
const int kLayerHeightMode = 3;

// The quality levels: text, level.
const std::array<std::pair<int, SSln>, 4> kLevels = {
    {{225, SSlnLow}, {226, SSlnStandard}, {227, SSlnHigh}, {228, SSlnHyper}}};

// By font size preset: profile box width, dialog minimum width.
const std::array<std::pair<int, int>, 3> kWidths = {{{250, 480}, {375, 720}, {500, 960}}};

// This is the display text alone; the entry's data holds the bare name, which the lookups use. A
// profile "fine" reads "fine *", or where material rules apply and it has a material, "fine - "
// followed by the material and the star.
QString userPrefText(const QString& name, const SlicePrefExpert& pref, bool materialRules)
{
    if (!materialRules || pref.materialId < 0)
        return QStringLiteral("%1 *").arg(name);
    QString material = translateName("material", DataMgr::material(pref.materialId).name);
    if (pref.supportMaterialId >= 0)
        material = QStringLiteral("(%1 + %2)").arg(material, DataMgr::material(pref.supportMaterialId).name);
    return QStringLiteral("%1 - %2*").arg(name, material);
}

} // namespace

// Without a given manager the shared one is used; m_profiles is bound once and stays with it. The
// font size slot is called by hand at the end because its signal reports just later changes.
SliceDlgExpert::SliceDlgExpert(QWidget* parent, CustomPrefMgr* profiles)
    : ConfigDlg(parent), m_profiles(profiles ? *profiles : *Singleton<CustomPrefMgr>::instance())
{
    setupLayout();
    translate();
    connectEvent();
    onFontSizeChanged(int(Singleton<UiStateMgr>::instance()->fontSize()));
}

void SliceDlgExpert::setupLayout()
{
    auto* doRow = new QHBoxLayout;
    doRow->addWidget(&m_actionLbl);
    doRow->addWidget(&m_previewChk);
    doRow->addSpacing(10);
    doRow->addWidget(&m_printChk);
    doRow->addStretch();
    auto* prefRow = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{&m_prefLbl, &m_prefCmb, &m_slnCmb, &m_saveAsBtn, &m_removeBtn})
        prefRow->addWidget(w);
    auto* layout = new QVBoxLayout(&m_frame);
    layout->addLayout(doRow);
    layout->addLayout(prefRow);
    layout->addSpacing(2);
    m_tab.setUsesScrollButtons(false);
    layout->addWidget(&m_tab);
    layout->addWidget(&m_defaultBtn, 0, Qt::AlignRight);
}

void SliceDlgExpert::translate()
{
    setWindowTitle(TextMgr::ts(TextId{30}));
    m_actionLbl.setText(TextMgr::getAppendColon(TextId{211}));
    m_previewChk.setText(TextMgr::ts(TextId{212}));
    m_printChk.setText(TextMgr::ts(TextId{213}));
    m_prefLbl.setText(TextMgr::getAppendColon(TextId{266}));
    m_saveAsBtn.setText(TextMgr::ts(TextId{143}));
    m_removeBtn.setText(TextMgr::ts(TextId{144}));
    m_defaultBtn.setText(TextMgr::ts(TextId{159}));
    // Entries are renamed in place instead of being filled in again, which keeps the selection and
    // reloads no values. A level without a preset is not in the box and is skipped.
    for (const auto& level : kLevels) {
        const int i = m_slnCmb.findData(int(level.second));
        if (i >= 0)
            m_slnCmb.setItemText(i, TextMgr::ts(TextId{level.first}));
    }
    for (int i = 0; i < m_prefCmb.count(); ++i) {
        const QString name = m_prefCmb.itemData(i).toString();
        // A user profile keeps the name its user typed; presets are shown translated.
        if (!isUserPref(name))
            m_prefCmb.setItemText(i, translateName("profile", name));
    }
    // Queued, so the width is measured once control is back in the event loop and the changes now
    // under way are done.
    QMetaObject::invokeMethod(this, &SliceDlgExpert::updateSlnCmbWidth, Qt::QueuedConnection);
}

void SliceDlgExpert::connectEvent()
{
    connect(&m_previewChk, &QCheckBox::stateChanged, this, &SliceDlgExpert::onDoWhatChanged);
    connect(&m_printChk, &QCheckBox::toggled, this, &SliceDlgExpert::onDoWhatChanged);
    connect(&m_prefCmb, qOverload<int>(&QComboBox::currentIndexChanged), this, &SliceDlgExpert::onPrefChanged);
    connect(&m_slnCmb, qOverload<int>(&QComboBox::currentIndexChanged), this, &SliceDlgExpert::onSlnChanged);
    connect(&m_saveAsBtn, &QPushButton::clicked, this, &SliceDlgExpert::onSaveAsNew);
    connect(&m_removeBtn, &QPushButton::clicked, this, &SliceDlgExpert::onRemove);
    connect(&m_tab, &SliceExpertTab::configChanged, this, &SliceDlgExpert::onConfigChanged);
    connect(&m_defaultBtn, &QPushButton::clicked, this, &SliceDlgExpert::onLoadDefault);
    connect(&m_okBtn, &QPushButton::clicked, this, &SliceDlgExpert::onOk);
    connect(&m_cancelBtn, &QPushButton::clicked, this, &SliceDlgExpert::accept);
    connect(&m_saveBtn, &QPushButton::clicked, this, &SliceDlgExpert::onSaveConfig);
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    connect(ui, &UiStateMgr::fontSizeChanged, this, [this](int size) { onFontSizeChanged(size); });
    connect(ui, &UiStateMgr::machineIdChanged, this, &SliceDlgExpert::onMachineIdChanged);
    connect(ui, &UiStateMgr::uiModeChanged, this, [this](int mode, int last) { onUiModeChanged(mode, last); });
}

// Asked for at each use and not kept, so stored choices, profiles and presets switch together when
// the machine or the nozzle changes.
const DatMachine& SliceDlgExpert::machine() const
{
    return Singleton<UiStateMgr>::instance()->machine();
}

float SliceDlgExpert::nozzle() const
{
    return Singleton<UiStateMgr>::instance()->nozzleSize();
}

// The name comes from the entry's data, not from its text, which may be translated or carry a
// star. With nothing selected it is empty.
QString SliceDlgExpert::selectedName() const
{
    return m_prefCmb.currentData().toString();
}

// A reference into the configuration itself: assigning to it changes the stored choice, and the
// methods that do so call syncSliceExpert afterwards.
CfgSliceExpertMachine& SliceDlgExpert::stored()
{
    return Singleton<ConfigMgr>::instance()->m_sliceExpert.machines[machine().id];
}

bool SliceDlgExpert::isUserPref(const QString& name)
{
    return m_profiles.profiles(machine().id, nozzle()).contains(name);
}

QStringList SliceDlgExpert::presetNames() const
{
    QStringList names;
    // Looked up with find, so a nozzle for which the machine has no presets gives an empty list.
    const auto found = machine().solutions.find(nozzle());
    if (found != machine().solutions.end()) {
        for (const auto& preset : found->second.expert)
            names << preset.first;
    }
    return names;
}

// The name is tested before the presets are fetched, so a user profile or an unknown name simply
// counts 0.
int SliceDlgExpert::presetCount(const QString& name) const
{
    if (!DataMgr::findSolutionExpert(machine().id, nozzle(), name))
        return 0;
    return DataMgr::solutionExpert(machine().id, nozzle(), name).size();
}

// With false the fields keep what they show; onUiModeChanged uses that to bring the dialog back
// with unsaved edits intact. If loading fails, the dialog is not shown and the caller gets
// Rejected.
int SliceDlgExpert::exec(bool loadConfig)
{
    if (loadConfig && !guardSlot(parentWidget(), "Opening the expert slicing dialog", [this] { loadChoices(); }))
        return QDialog::Rejected;
    return ConfigDlg::exec();
}

void SliceDlgExpert::loadChoices()
{
    const CfgSliceExpert& cfg = Singleton<ConfigMgr>::instance()->m_sliceExpert;
    bool unrestored = false;
    {
        // Blocked because onDoWhatChanged would take the ticks for the user's: it would turn on
        // "Save" and, for printing, look for a printer.
        const QSignalBlocker previewBlocker(m_previewChk);
        const QSignalBlocker printBlocker(m_printChk);
        m_previewChk.setChecked(cfg.previewAfterSlice);
        if (machine().id == kX3gMachine) {
            m_printChk.hide();
            m_printChk.setChecked(false);
        } else {
            m_printChk.show();
            // Printing was stored but no printer is current, so the box comes up unticked. It then
            // differs from what is stored, which is why "Save" starts enabled in this case.
            unrestored = cfg.printAfterSlice && Singleton<MultiComMgr>::instance()->getCurrentConnection() == -1;
            m_printChk.setChecked(cfg.printAfterSlice && !unrestored);
        }
    }
    resetPrefCmb(stored().prefName);
    m_tab.initState();
    // Comes after resetPrefCmb, whose change of profile turns the button on.
    m_saveBtn.setEnabled(unrestored);
}

// Works on a dialog that is never shown: it loads the stored choices as exec does and reads the
// tab with the same arguments as slice.
void SliceDlgExpert::getOpeningProfile(engine::SliceProfile& profile)
{
    loadChoices();
    SlicePrefExpert pref;
    m_tab.getPref(pref, false, true);
    convertPref(pref, profile);
}

void SliceDlgExpert::resetPrefCmb(const QString& name)
{
    {
        const QSignalBlocker blocker(m_prefCmb);
        m_prefCmb.clear();
        const auto& prefs = m_profiles.profiles(machine().id, nozzle());
        for (auto it = prefs.begin(); it != prefs.end(); ++it)
            m_prefCmb.addItem(userPrefText(it.key(), it.value(), machine().solubleSupport), it.key());
        for (const QString& preset : presetNames())
            m_prefCmb.addItem(translateName("profile", preset), preset);
        // Qt selects the first entry added to an empty box. Going back to -1 while signals are
        // blocked makes the selection below a real change, so changePref runs even for entry 0.
        m_prefCmb.setCurrentIndex(-1);
    }
    const int found = m_prefCmb.findData(name);
    // A name that is no longer listed falls back to the first entry, which is a user profile if
    // there is one, since those are added first.
    m_prefCmb.setCurrentIndex(found >= 0 ? found : 0);
}

// The levels double as indices into kLevels. One preset gives Standard alone, two give Low and
// Standard, four give all. A count of 0, used for user profiles, makes the range empty and leaves
// the box without entries.
void SliceDlgExpert::resetSlnCmb(int count, int level)
{
    const QSignalBlocker blocker(m_slnCmb);
    m_slnCmb.clear();
    // One preset serves as Standard; otherwise exactly the levels that have a preset.
    const int first = count == 1 ? SSlnStandard : SSlnLow;
    const int last = count == 1 ? SSlnStandard : std::min(count, int(kLevels.size())) - 1;
    for (int l = first; l <= last; ++l)
        m_slnCmb.addItem(TextMgr::ts(TextId{kLevels[std::size_t(l)].first}), l);
    // With two presets a stored level of Hyper lies outside the range and becomes Standard, which
    // is present for every count above 0.
    if (count > 0 && (level < first || level > last))
        level = SSlnStandard;
    // Same step as in resetPrefCmb: signals are let through again before the last line, so that
    // selecting the level reaches onSlnChanged and loads its values. For an empty box the index
    // stays at -1 and nothing is loaded.
    m_slnCmb.setCurrentIndex(-1);
    m_slnCmb.blockSignals(false);
    m_slnCmb.setCurrentIndex(m_slnCmb.findData(level));
}

// A profile is restricted when the machine works with soluble support, the right extruder is in
// use on the plate and the profile names a support material, that is, an id other than -1. For a
// preset the first quality level speaks for them all.
bool SliceDlgExpert::checkPrefRestricted(const QString& name)
{
    if (!machine().solubleSupport)
        return false;
    bool right = false, left = false;
    Singleton<GraphMgr>::instance()->getExtruderUsed(right, left);
    if (!right)
        return false;
    if (isUserPref(name))
        return m_profiles.profile(machine().id, nozzle(), name).supportMaterialId != -1;
    if (presetCount(name) == 0)
        return false;
    return DataMgr::solutionExpert(machine().id, nozzle(), name).front().supportMaterialId != -1;
}

void SliceDlgExpert::onPrefChanged()
{
    guardSlot(this, "Choosing a profile", [this] { changePref(); });
}

void SliceDlgExpert::changePref()
{
    // Index -1 means that nothing is chosen, so there is nothing to load.
    if (m_prefCmb.currentIndex() < 0)
        return;
    if (checkPrefRestricted(selectedName())) {
        // The last choice is remembered as an index, and the list may have been filled anew since,
        // so it is checked for range and restriction before it is used. Failing that, the first
        // preset is taken, or entry 0 when the machine has none.
        int fallback = m_lastPrefIndex;
        if (fallback < 0 || fallback >= m_prefCmb.count()
            || checkPrefRestricted(m_prefCmb.itemData(fallback).toString())) {
            fallback = std::max(0, m_prefCmb.findData(presetNames().value(0)));
            m_lastPrefIndex = fallback;
        }
        {
            // Blocked because the rest of this method goes on with the fallback's name; a signal
            // would run the whole change a second time.
            const QSignalBlocker blocker(m_prefCmb);
            m_prefCmb.setCurrentIndex(fallback);
        }
        // A dialog not yet on screen gets no box. Its "Save" is turned on through the queue, since
        // loadChoices sets the button after this returns and would undo a direct call.
        if (isVisible())
            PlainText::warning(this, TextMgr::ts(kWarning), TextMgr::ts(TextId{579}), QMessageBox::Ok);
        else
            QMetaObject::invokeMethod(this, [this] { m_saveBtn.setEnabled(true); }, Qt::QueuedConnection);
    }
    const QString name = selectedName();
    const int level = stored().prefSln;
    const bool user = isUserPref(name);
    // A user profile has one set of values, loaded here, and no quality to choose. For a preset,
    // resetSlnCmb leads to onSlnChanged, which loads the values of the level.
    if (user) {
        m_tab.loadPref(m_profiles.profile(machine().id, nozzle(), name));
        resetSlnCmb(0, level);
    } else {
        resetSlnCmb(presetCount(name), level);
    }
    m_slnCmb.setEnabled(!user);
    m_defaultBtn.setEnabled(!user);
    m_removeBtn.setEnabled(user);
    m_saveBtn.setEnabled(true);
    m_lastPrefIndex = m_prefCmb.currentIndex();
}

void SliceDlgExpert::onSlnChanged()
{
    if (m_slnCmb.currentIndex() < 0)
        return;
    guardSlot(this, "Choosing a quality", [this] {
        // These are the values as saveConfig last stored them for the preset, whereas
        // onLoadDefault takes the unchanged ones from DataMgr.
        m_tab.loadPref(ConfigMgr::solutionExpert(machine().id, nozzle(), selectedName(),
                                                 SSln(m_slnCmb.currentData().toInt())));
        m_saveBtn.setEnabled(true);
    });
}

void SliceDlgExpert::onConfigChanged()
{
    m_saveBtn.setEnabled(true);
}

void SliceDlgExpert::onLoadDefault()
{
    guardSlot(this, "Restoring the defaults", [this] {
        // The button is enabled for presets alone, so the quality box holds a level to look up.
        // Stored values are not touched until the user saves.
        const auto& presets = DataMgr::solutionExpert(machine().id, nozzle(), selectedName());
        m_tab.loadPref(presetForLevel(presets, m_slnCmb.currentData().toInt()));
    });
}

void SliceDlgExpert::onSaveConfig()
{
    // The click that refused an entry as it left its field: the note is its answer.
    if (FieldNote::refusedByThisClick(this))
        return;
    guardSlot(this, "Saving the expert slicing settings", [this] { saveConfig(); });
}

// `text` is also the kind of operation: 575 for a removal, 580 for a save. A removal names the
// profile's file; a save adds the cause when the manager recorded one, and otherwise gives just
// the path. `written` is passed back, so a caller can wrap the operation in this call.
bool SliceDlgExpert::checkWritten(bool written, int text, const QString& name)
{
    if (written)
        return true;
    // A save names the file it meant to write, which may be a numbered one, and why it failed.
    const WholeIniFile::Unwritten save = m_profiles.lastUnwritten();
    const bool saving = text != 575 && save.cause != WholeIniFile::kWritten;
    const QString path = saving ? save.path : m_profiles.filePath(machine().id, nozzle(), name);
    const QString message = text == 575 ? TextMgr::ts(TextId{575}).arg(path)
                          : saving ? TextMgr::ts(TextId{580}) + QLatin1Char('\n') + path + QLatin1Char('\n')
                                         + UnwrittenText::profile(save)
                                   : TextMgr::ts(TextId{580}) + QLatin1Char('\n') + path;
    PlainText::warning(this, TextMgr::ts(kWarning), message, QMessageBox::Ok);
    return false;
}

void SliceDlgExpert::saveConfig()
{
    CfgSliceExpert& cfg = Singleton<ConfigMgr>::instance()->m_sliceExpert;
    cfg.previewAfterSlice = m_previewChk.isChecked();
    // On a machine without printing the box is hidden and unticked, and storing that would lose
    // the wish for the other machines. isHidden is asked because isVisible is also false whenever
    // the dialog itself is not on screen.
    if (!m_printChk.isHidden())
        cfg.printAfterSlice = m_printChk.isChecked();
    const QString name = selectedName();
    stored().prefName = name;
    // The box is disabled for a user profile, and the level last stored then stays for the next
    // preset.
    if (m_slnCmb.isEnabled() && m_slnCmb.currentIndex() >= 0)
        stored().prefSln = SSln(m_slnCmb.currentData().toInt());
    ConfigMgr::syncSliceExpert();
    if (isUserPref(name)) {
        // The tab writes straight into the manager's profile, and save then puts it into the file.
        // If that fails, "Save" stays enabled so that the user can try again.
        m_tab.getPref(m_profiles.profile(machine().id, nozzle(), name), false, false);
        if (!checkWritten(m_profiles.save(machine().id, nozzle(), name), 580, name))
            return;
    } else if (m_slnCmb.currentIndex() >= 0) {
        m_tab.getPref(ConfigMgr::solutionExpert(machine().id, nozzle(), name, stored().prefSln), false, false);
        ConfigMgr::syncSolutionExpert(machine().id, nozzle(), name);
    }
    m_saveBtn.setEnabled(false);
}

void SliceDlgExpert::onSaveAsNew()
{
    // The click that refused an entry as it left its field: the note is its answer.
    if (FieldNote::refusedByThisClick(this))
        return;
    guardSlot(this, "Saving a new profile", [this] { saveAsNew(); });
}

void SliceDlgExpert::saveAsNew()
{
    QInputDialog input(this, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    input.setWindowTitle(TextMgr::ts(TextId{22}));
    input.setLabelText(TextMgr::getAppendColon(TextId{267}));
    input.setTextValue(QStringLiteral("my_profile"));
    input.resize(280, input.height());
    if (input.exec() != QDialog::Accepted)
        return;
    // Trimmed before the tests, so " fine " counts as the same name as "fine" and blanks alone
    // count as empty.
    const QString name = input.textValue().trimmed();
    if (name.isEmpty()) {
        PlainText::warning(this, TextMgr::ts(kWarning), TextMgr::ts(TextId{536}), QMessageBox::Ok);
        return;
    }
    // A name must be free among both presets and user profiles of this machine and nozzle, since
    // selectedName gives nothing but the name to tell them apart.
    if (DataMgr::findSolutionExpert(machine().id, nozzle(), name) || isUserPref(name)) {
        PlainText::warning(this, TextMgr::ts(kWarning), TextMgr::ts(TextId{565}), QMessageBox::Ok);
        return;
    }
    SlicePrefExpert pref;
    m_tab.getPref(pref, true, false);
    // Two results matter here: whether the file was written, and whether the manager now has the
    // profile. If it has one although the writing failed, the profile is selected but "Save" stays
    // enabled.
    const bool saved = checkWritten(m_profiles.saveNew(machine().id, nozzle(), name, pref), 580, name);
    if (!isUserPref(name))
        return; // not made: the list and the values shown stay
    // The new profile is the one chosen from now on, as a save of the dialog would store it.
    stored().prefName = name;
    ConfigMgr::syncSliceExpert();
    resetPrefCmb(name);
    // Set after resetPrefCmb, because choosing the new entry turns the button on whatever the
    // fields show.
    m_saveBtn.setEnabled(!saved || !showsStored(m_profiles.profile(machine().id, nozzle(), name)));
}

// Compared with what was stored, which holds what the fields corrected before it was saved.
bool SliceDlgExpert::showsStored(const SlicePrefExpert& pref)
{
    // Starting from a copy of the stored profile means that a value the tab does not fill in
    // compares as equal.
    SlicePrefExpert shown = pref;
    m_tab.getPref(shown, true, false);
    const CfgSliceExpert& cfg = Singleton<ConfigMgr>::instance()->m_sliceExpert;
    return shown.toString() == pref.toString() && m_previewChk.isChecked() == cfg.previewAfterSlice
        && (m_printChk.isHidden() || m_printChk.isChecked() == cfg.printAfterSlice);
}

void SliceDlgExpert::onRemove()
{
    guardSlot(this, "Removing a profile", [this] { remove(); });
}

void SliceDlgExpert::remove()
{
    const QString name = selectedName();
    if (PlainText::question(this, TextMgr::ts(kInformation), TextMgr::ts(TextId{521}).arg(name),
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The list is filled again whether or not the removal worked, so it shows what the manager
    // still holds. If the removed profile was the stored choice, the first entry is selected.
    checkWritten(m_profiles.remove(machine().id, nozzle(), name), 575, name);
    resetPrefCmb(stored().prefName);
}

// Ticking the print box needs a printer first. Without one the tick is taken back with signals
// blocked, so this slot is not entered again, and "Save" stays as it was because nothing has
// changed. Unticking it, or changing the preview box, just enables "Save".
void SliceDlgExpert::onDoWhatChanged()
{
    if (sender() == &m_printChk && m_printChk.isChecked()) {
        bool current = false;
        guardSlot(this, "Choosing the printer", [&current] {
            current = Singleton<ConnectMgr>::instance()->checkAndSetCurrent();
        });
        if (!current) {
            // No printer, so no printing after slicing.
            const QSignalBlocker blocker(m_printChk);
            m_printChk.setChecked(false);
            return;
        }
    }
    m_saveBtn.setEnabled(true);
}

void SliceDlgExpert::onMachineIdChanged()
{
    // A dialog that is not open needs no update: exec loads the choices of the machine current at
    // that time.
    if (!isVisible())
        return;
    guardSlot(this, "Showing the new machine", [this] {
        const CfgSliceExpert& cfg = Singleton<ConfigMgr>::instance()->m_sliceExpert;
        {
            const QSignalBlocker blocker(m_previewChk);
            m_previewChk.setChecked(cfg.previewAfterSlice);
        }
        resetPrefCmb(stored().prefName);
        m_tab.initState();
        // Overrides what the change of profile did to the button: the one difference that can
        // remain is a print box that does not match the stored wish.
        m_saveBtn.setEnabled(!m_printChk.isHidden() && m_printChk.isChecked() != cfg.printAfterSlice);
    });
}

// Going into layer height mode hides the dialog, and going from there to mode 0 opens it again;
// other changes do nothing. s_isEdited is cleared on the way in, so on the way back it tells
// whether heights were edited in between, which counts as an unsaved change.
void SliceDlgExpert::onUiModeChanged(int mode, int lastMode)
{
    if (mode == kLayerHeightMode) {
        // Only a dialog that was open comes back when the editing ends.
        m_hiddenForHeights = isVisible();
        // Hiding a dialog ends its running exec, so coming back takes a new one. Visibility has to
        // be read before this line, or it would be false every time.
        hide();
        VarLHeightMgr::s_isEdited = false;
        return;
    }
    if (mode != 0 || lastMode != kLayerHeightMode || !m_hiddenForHeights)
        return;
    m_hiddenForHeights = false;
    if (VarLHeightMgr::s_isEdited)
        m_saveBtn.setEnabled(true);
    // Queued because exec does not return until the dialog closes, which would hold up whoever is
    // still handling the change of mode.
    QMetaObject::invokeMethod(this, [this] { exec(false); }, Qt::QueuedConnection);
}

void SliceDlgExpert::onFontSizeChanged(int size)
{
    // A size outside the presets takes the nearest one: 5 gives the last, a profile box of 500 in
    // a dialog at least 960 wide.
    const auto& widths = kWidths[std::size_t(std::clamp(size, 0, int(kWidths.size()) - 1))];
    m_prefCmb.setFixedWidth(widths.first);
    setMinimumWidth(widths.second);
    // The labels' common width follows their font as it follows their language.
    m_needsAlign = true;
    QMetaObject::invokeMethod(this, &SliceDlgExpert::updateSlnCmbWidth, Qt::QueuedConnection);
}

void SliceDlgExpert::updateSlnCmbWidth()
{
    const QFontMetrics metrics(m_slnCmb.font());
    int widest = 0;
    // Measures all levels and not just those listed, so the box keeps its width when a profile
    // offers fewer of them.
    for (const auto& level : kLevels)
        widest = std::max(widest, metrics.horizontalAdvance(TextMgr::ts(TextId{level.first})));
    m_slnCmb.setMinimumWidth(m_slnCmb.iconSize().width() + widest);
}

void SliceDlgExpert::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange) {
        translate();
        m_needsAlign = true;
    }
    ConfigDlg::changeEvent(e);
}

void SliceDlgExpert::showEvent(QShowEvent* e)
{
    // The alignment waits for the next showing and is done once for any number of font or language
    // changes before it.
    if (m_needsAlign) {
        Utils::alignWgts(&m_actionLbl, &m_prefLbl, nullptr);
        m_tab.adjustSize();
        ConfigDlg::adjustSize();
        m_needsAlign = false;
    }
    ConfigDlg::showEvent(e);
}

void SliceDlgExpert::onOk()
{
    // The click that refused an entry as it left its field: the note is its answer. An entry
    // refused on a page not shown is told again at its tab: nothing is sliced with a value the
    // user does not see.
    if (FieldNote::refusedByThisClick(this) || FieldNote::refusedOutOfSight(this))
        return;
    guardSlot(this, "Slicing", [this] { slice(); });
}

// The order matters: values outside the limits are refused before a question is asked, and the
// questions come before the file name, which is taken from the models they left. Up to that point
// a return leaves the dialog open with nothing started.
void SliceDlgExpert::slice()
{
    SlicePrefExpert pref;
    m_tab.getPref(pref, false, true);
    if (!SliceLimits::accept(this, pref.layerHeight, pref.firstHeight, pref.pathWidth))
        return;
    graph::ModelPtrs models;
    Singleton<GraphMgr>::instance()->getModelList(models);
    if (!confirmAndAdjust(pref, models))
        return;
    SliceDlgAid* aid = Singleton<SliceDlgAid>::instance();
    QString path;
    if (!aid->getSaveName(path, this, models))
        return;
    engine::SliceProfile profile;
    if (!aid->getBaseProfile(profile)) {
        // The dialog is closed before the message, which therefore belongs to the main window.
        reject();
        PlainText::critical(Singleton<MainWndAid>::instance()->m_mainWnd, TextMgr::ts(kWarning),
                            TextMgr::ts(TextId{586}), QMessageBox::Ok);
        return;
    }
    // The base has to be there first, since the dialog's values and the tower go on top of it.
    convertPref(pref, profile);
    aid->getPrimeTowerProfile(profile);
    // The names are moved out, so a later run does not repeat them. The dialog closes even if the
    // start is refused, because startSlice tells the user about that itself.
    aid->startSlice(path, profile, models, m_previewChk.isChecked(), m_printChk.isChecked(),
                    std::exchange(m_leftOut, {}));
    accept();
}
