#include "i18n/ui/prelozit.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextEdit>
#include <QVariant>
#include <array>
#include <exception>

#include "i18n/format.h"
#include "i18n/languagefile.h"
#include "i18n/preklad.h"
#include "platform/mainui.h"

namespace rozsyl {

namespace {

constexpr QStringView kMainApp = u"MainApp";
constexpr QStringView kSetup = u"Setup";

// The main window's rows; its menus and their items, its memo, subject and
// Send button. "NewVer" names the same command in two menus.
constexpr std::array<TranslationItem, 22> kMainWindow = {{
    {u"Body", u"Body"},
    {u"Subject", u"Subject"},
    {u"SendBtn", u"SendBtn"},
    {u"FileMenu", u"Soubor1"},
    {u"NewFile", u"Nov1"},
    {u"LoadFile", u"Nast1"},
    {u"SaveFile", u"Uloit1"},
    {u"SaveAs", u"Uloitjako1"},
    {u"Close", u"Konec1"},
    {u"AddrMenu", u"Adresy1"},
    {u"Add", u"Pidat1"},
    {u"Remove", u"Odebrat1"},
    {u"RemoveAll", u"Odebratvchny1"},
    {u"Sort", u"Setdit1"},
    {u"ToolsMenu", u"Monostu1"},
    {u"Setup", u"Nastaven1"},
    {u"NewVer", u"Novverze2"},
    {u"NewVer", u"Novverze1"},
    {u"Trans", u"Peklad1"},
    {u"HelpMenu", u"Npovda1"},
    {u"Help", u"Obsah1"},
    {u"AboutApp", u"Oaplikaci1"},
}};

// The settings dialog's rows: its pages, buttons, boxes and labels.
// "Signature" names the label of the signature file field, not the field.
constexpr std::array<TranslationItem, 34> kSettings = {{
    {u"Common", u"TabSheet1"},
    {u"WindowSend", u"TabSheet2"},
    {u"MapiSend", u"TabSheet3"},
    {u"SMTPSend", u"TabSheet4"},
    {u"OKBtn", u"OKBtn"},
    {u"CancelBtn", u"StornoBtn"},
    {u"HelpBtn", u"HelpBtn"},
    {u"LastAddressBookOpen", u"PosledniChB"},
    {u"RozsylID", u"identifikaceChB"},
    {u"RightBtnAssoc", u"praveChB"},
    {u"SendNewVerCheck", u"autoVerzeChB"},
    {u"mailtoRadio", u"mailtoRB"},
    {u"MAPIRadio", u"mapiRB"},
    {u"SMTPRadio", u"smtpRB"},
    {u"Signature", u"SigFile", true},
    {u"RecipientInField", u"adresatLbl"},
    {u"BCC", u"skryta_mailtoRB"},
    {u"To", u"komu_mailtoRB"},
    {u"CC", u"kopie_mailtoRB"},
    {u"OpenMaxWindow", u"Label1"},
    {u"InsertMyAddress", u"adresaChB"},
    {u"EnableWindowOpen", u"otev_oknoChB"},
    {u"EnableAttachment", u"prilohaChB"},
    {u"FoundMAPILabel", u"Label8"},
    {u"EnableAttachment", u"prilohaChB_smtp"},
    {u"Port", u"PortLbl"},
    {u"Sender", u"SenderLbl"},
    {u"Server", u"ServerLbl"},
    {u"SMTPAuth", u"OvereniChB"},
    {u"Login", u"LoginLbl"},
    {u"Passwd", u"HesloLbl"},
    {u"POPLabel", u"Pop3Lbl"},
    {u"SMTP_after_POP", u"SMTP_POP_RB"},
    {u"SMTP_passwd", u"SMTP_Auth_RB"},
}};

// The windows-count field sits in the gap that the "%s" of OpenMaxWindow
// leaves in the label.
const QString kWindowsCountGap = QString(14, u' ');

// Captions show a language file's text as written: an ampersand is a
// character, not the mark of a keyboard shortcut.
QString Literal(const QString& text) {
    QString escaped = text;
    return escaped.replace(u'&', QStringLiteral("&&"));
}

QObject* FindControl(QWidget* window, QStringView objectName) {
    const QString name = objectName.toString();
    // A menu and the action that opens it carry the same name; the menu's
    // title is the action's text, so either would do, and the menu is exact.
    if (auto* menu = window->findChild<QMenu*>(name)) return menu;
    if (auto* action = window->findChild<QAction*>(name)) return action;
    return window->findChild<QWidget*>(name);
}

// The page `widget` is of a tab control, or null.
QTabWidget* TabOf(QWidget* widget) {
    for (QWidget* p = widget->parentWidget(); p; p = p->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
            return tabs->indexOf(widget) >= 0 ? tabs : nullptr;
        }
    }
    return nullptr;
}

// The caption that names `field`: its label in a form layout, a label whose
// buddy it is, or the label named after it with "Lbl".
QWidget* LabelOf(QWidget* window, QWidget* field) {
    if (QWidget* parent = field->parentWidget()) {
        for (auto* form : parent->findChildren<QFormLayout*>()) {
            if (QWidget* label = form->labelForField(field)) return label;
        }
    }
    for (auto* label : window->findChildren<QLabel*>()) {
        if (label->buddy() == field) return label;
    }
    return window->findChild<QLabel*>(field->objectName() + QStringLiteral("Lbl"));
}

void SetText(QObject* control, const QString& text) {
    if (auto* menu = qobject_cast<QMenu*>(control)) {
        menu->setTitle(Literal(text));
    } else if (auto* action = qobject_cast<QAction*>(control)) {
        action->setText(Literal(text));
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
        memo->setPlainText(text);
    } else if (auto* rich = qobject_cast<QTextEdit*>(control)) {
        rich->setPlainText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(text);
    } else if (auto* widget = qobject_cast<QWidget*>(control); widget && TabOf(widget)) {
        QTabWidget* tabs = TabOf(widget);
        tabs->setTabText(tabs->indexOf(widget), Literal(text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(Literal(text));
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setTextFormat(Qt::PlainText);
        label->setText(label->buddy() ? Literal(text) : text);
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        group->setTitle(Literal(text));
    }
}

// A message field (subject or body) that carries the property
// kDefaultTextProperty takes a new text only while it still holds that
// default: a text the user typed stays. In the body only the part before the
// signature block counts, and the signature block stays.
bool SetDefaultText(QObject* control, const QString& text) {
    const QVariant property = control->property(kDefaultTextProperty);
    if (!property.isValid()) return false;
    const QString defaultText = property.toString();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        if (edit->text() == defaultText) edit->setText(text);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
        const QString body = memo->toPlainText();
        const qsizetype signature = body.indexOf(QStringLiteral("\n--"));
        QString head = signature >= 0 ? body.left(signature) : body;
        const QString tail = signature >= 0 ? body.mid(signature) : QString();
        qsizetype end = head.size();
        while (end > 0 && head.at(end - 1) == u'\n') --end;
        if (head.left(end) == defaultText) memo->setPlainText(text + head.mid(end) + tail);
    } else {
        return false;
    }
    control->setProperty(kDefaultTextProperty, text);
    return true;
}

void Apply(const TPreklad& preklad, QWidget* window, QStringView section,
           std::span<const TranslationItem> rows) {
    std::exception_ptr formatError;
    for (const TranslationItem& row : rows) {
        QString text = preklad.LangString(row.key.toString(), section.toString());
        if (row.key == u"OpenMaxWindow") {
            try {
                text = FormatText(text, {kWindowsCountGap});
            } catch (const EFormatError&) {
                // The label still gets its text; the caller reports the fault.
                text = FormatTextLeniently(text, {kWindowsCountGap});
                if (!formatError) formatError = std::current_exception();
            }
        }
        QObject* control = FindControl(window, row.objectName);
        if (control && row.labelOf) {
            auto* field = qobject_cast<QWidget*>(control);
            control = field ? LabelOf(window, field) : nullptr;
        }
        if (control && !SetDefaultText(control, text)) SetText(control, text);
    }
    if (formatError) std::rethrow_exception(formatError);
}

}  // namespace

std::span<const TranslationItem> MainWindowTranslations() { return kMainWindow; }

std::span<const TranslationItem> SettingsTranslations() { return kSettings; }

void Preloz(const TPreklad& preklad, QWidget* mainWindow,
            const std::function<void()>& refreshCaption) {
    if (!mainWindow || preklad.FileName().isEmpty()) return;
    Apply(preklad, mainWindow, kMainApp, kMainWindow);
    if (refreshCaption) refreshCaption();
}

void PrelozNastaveni(const TPreklad& preklad, QWidget* settingsDialog) {
    if (!settingsDialog || preklad.FileName().isEmpty()) return;
    Apply(preklad, settingsDialog, kSetup, kSettings);
}

QString LanguageFolder() {
    const QString exeDir = QCoreApplication::applicationDirPath();
    QStringList candidates{exeDir + QStringLiteral("/lang"),
                           exeDir + QStringLiteral("/../share/rozsyl/lang")};
    candidates +=
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                  QStringLiteral("rozsyl/lang"), QStandardPaths::LocateDirectory);
    for (const QString& folder : candidates) {
        if (QDir(folder).exists()) return QDir::cleanPath(QDir(folder).absolutePath());
    }
    return {};
}

bool LoadLanguageFile(TPreklad& preklad, MainUi& ui, QWidget* mainWindow,
                      const std::function<void()>& refreshCaption) {
    const QString fileName =
        ui.OpenFileName(QStringLiteral("XML (*.xml)|*.xml"), QString(), LanguageFolder());
    if (fileName.isEmpty()) return false;
    try {
        preklad.SetTransFileName(fileName);
    } catch (const ELanguageFileError& e) {
        // The texts in use are still those from before the pick.
        ui.MessageBox(BoxIcon::Error,
                      QStringLiteral("Rozsyl: ") +
                          preklad.LangString(QStringLiteral("ErrorTitle"), kMainApp.toString()),
                      e.Message());
        return false;
    }
    if (preklad.FileName().isEmpty()) return false;  // gone between the dialog and the read
    if (preklad.WhatApp() == u"Rozsyl") {
        Preloz(preklad, mainWindow, refreshCaption);
        ui.MessageBox(BoxIcon::Information,
                      QStringLiteral("Rozsyl: ") +
                          preklad.LangString(QStringLiteral("InfoTitle"), kMainApp.toString()),
                      preklad.SampleText());
    }
    return true;
}

}  // namespace rozsyl
