/*
 * Runs the import dialog. The constructor builds the controls, takes a first column choice from
 * ChooseColumns and hands it to FillColumns. FillColumns fills the column boxes and the preview,
 * then calls Refresh. Refresh rebuilds the import result with BuildImport whenever a column or the
 * mode changes. While `filling_` is set, Refresh does nothing, so the signals fired by clearing
 * and refilling the boxes are ignored. ImportBtnClick passes the result to the `apply_` callback
 * and freezes the dialog; from then on Cancel acts as Close and ends the dialog as accepted.
 */
#include "app/ui/importadres.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace rozsyl {

namespace {

// A cell as one line of the preview.
QString PreviewText(const QString& cell) {
    // CR LF is replaced first so that it becomes one mark rather than two; for example "a\r\nb"
    // shows as "a ↵ b".
    QString text = cell;
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" ↵ "));
    text.replace(u'\n', QStringLiteral(" ↵ "));
    text.replace(u'\r', QStringLiteral(" ↵ "));
    return text;
}

}  // namespace

TImportForm::TImportForm(ImportTable table, const QString& fileName,
                         const std::vector<Recipient>& list, LangLookup lang, Apply apply,
                         QWidget* parent)
    : QDialog(parent),
      table_(std::move(table)),
      list_(list),
      lang_(std::move(lang)),
      apply_(std::move(apply)) {
    setObjectName(QStringLiteral("ImportForm"));
    setWindowTitle(QStringLiteral("Rozsyl: ") + lang_(QStringLiteral("ImportTitle")));
    setProperty("helpKeyword", QStringLiteral("import.htm"));
    resize(640, 480);

    auto* layout = new QVBoxLayout(this);
    FileLbl = new QLabel(
        QFileInfo(fileName).fileName() + QStringLiteral(" — ") + ImportFormatText(table_, lang_),
        this);
    FileLbl->setObjectName(QStringLiteral("FileLbl"));
    layout->addWidget(FileLbl);

    PreviewTbl = new QTableWidget(this);
    PreviewTbl->setObjectName(QStringLiteral("PreviewTbl"));
    PreviewTbl->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PreviewTbl->setSelectionMode(QAbstractItemView::NoSelection);
    PreviewTbl->verticalHeader()->setDefaultSectionSize(PreviewTbl->fontMetrics().height() + 6);
    layout->addWidget(PreviewTbl, 1);

    HeaderChB = new QCheckBox(lang_(QStringLiteral("ImportHeader")), this);
    HeaderChB->setObjectName(QStringLiteral("HeaderChB"));
    // The header switch only applies to CSV; Choice also ignores the box for other formats.
    HeaderChB->setVisible(table_.format == ImportFormat::Csv);
    layout->addWidget(HeaderChB);

    auto* form = new QFormLayout;
    AddressColumnCB = new QComboBox(this);
    AddressColumnCB->setObjectName(QStringLiteral("AddressColumnCB"));
    form->addRow(lang_(QStringLiteral("ImportAddressColumn")), AddressColumnCB);
    auto* names = new QHBoxLayout;
    NameColumnCB = new QComboBox(this);
    NameColumnCB->setObjectName(QStringLiteral("NameColumnCB"));
    NameColumn2CB = new QComboBox(this);
    NameColumn2CB->setObjectName(QStringLiteral("NameColumn2CB"));
    names->addWidget(NameColumnCB, 1);
    names->addWidget(NameColumn2CB, 1);
    form->addRow(lang_(QStringLiteral("ImportNameColumns")), names);
    layout->addLayout(form);

    auto* modes = new QHBoxLayout;
    AddRB = new QRadioButton(lang_(QStringLiteral("ImportAdd")), this);
    AddRB->setObjectName(QStringLiteral("AddRB"));
    AddRB->setChecked(true);
    ReplaceRB = new QRadioButton(lang_(QStringLiteral("ImportReplace")), this);
    ReplaceRB->setObjectName(QStringLiteral("ReplaceRB"));
    modes->addWidget(AddRB);
    modes->addWidget(ReplaceRB);
    modes->addStretch(1);
    layout->addLayout(modes);

    ResultLbl = new QLabel(this);
    ResultLbl->setObjectName(QStringLiteral("ResultLbl"));
    ResultLbl->setWordWrap(true);
    layout->addWidget(ResultLbl);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ImportBtn = new QPushButton(lang_(QStringLiteral("ImportBtn")), this);
    ImportBtn->setObjectName(QStringLiteral("ImportBtn"));
    ImportBtn->setDefault(true);
    CancelBtn = new QPushButton(lang_(QStringLiteral("InputBtnCancel")), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(ImportBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    // The connections are made after this, so setChecked does not trigger FillColumns here;
    // FillColumns runs exactly once on its own.
    const ImportChoice choice = ChooseColumns(table_);
    HeaderChB->setChecked(choice.header);
    FillColumns(choice);

    connect(HeaderChB, &QCheckBox::toggled, this, [this] {
        // The titles change with the header; the chosen columns stay.
        FillColumns(Choice());
    });
    // Every column or mode change recomputes the result. Signals fired while FillColumns refills
    // the boxes reach Refresh but return early.
    connect(AddressColumnCB, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    connect(NameColumnCB, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    connect(NameColumn2CB, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    connect(AddRB, &QRadioButton::toggled, this, [this] { Refresh(); });
    connect(ImportBtn, &QPushButton::clicked, this, &TImportForm::ImportBtnClick);
    // After an import, closing counts as accepted so the caller can tell that the list changed;
    // without one it counts as rejected.
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        if (imported_)
            accept();
        else
            reject();
    });
}

ImportChoice TImportForm::Choice() const {
    ImportChoice choice;
    choice.header = table_.format == ImportFormat::Csv && HeaderChB->isChecked();
    choice.addressColumn = AddressColumnCB->currentIndex();
    // Item 0 of a name box is "(none)".
    for (const QComboBox* box : {NameColumnCB, NameColumn2CB}) {
        // Index 0 ("(none)") gives -1 and is skipped. The address column and repeats are also
        // dropped: with address 2 and names 2 and 3, nameColumns is {3}.
        const int column = box->currentIndex() - 1;
        if (column >= 0 && column != choice.addressColumn &&
            std::find(choice.nameColumns.begin(), choice.nameColumns.end(), column) ==
                choice.nameColumns.end())
            choice.nameColumns.push_back(column);
    }
    return choice;
}

void TImportForm::FillColumns(const ImportChoice& choice) {
    filling_ = true;
    QStringList titles;
    for (int c = 0; c < table_.columnCount; ++c)
        titles << ImportColumnTitle(table_, choice.header, c, lang_);
    AddressColumnCB->clear();
    AddressColumnCB->addItems(titles);
    // A negative address column selects the first column instead of leaving the box empty.
    AddressColumnCB->setCurrentIndex(std::max(choice.addressColumn, 0));
    const QStringList nameItems = QStringList{lang_(QStringLiteral("ImportNoColumn"))} + titles;
    for (QComboBox* box : {NameColumnCB, NameColumn2CB}) {
        box->clear();
        box->addItems(nameItems);
    }
    const std::vector<int>& n = choice.nameColumns;
    // Indexes shift by one for the "(none)" item. The second box shows back() only when there are
    // two names, so a single name never fills both boxes.
    NameColumnCB->setCurrentIndex(n.empty() ? 0 : n.front() + 1);
    NameColumn2CB->setCurrentIndex(n.size() < 2 ? 0 : n.back() + 1);

    // The preview: the first data rows under the column titles.
    PreviewTbl->clear();
    PreviewTbl->setColumnCount(table_.columnCount);
    PreviewTbl->setHorizontalHeaderLabels(titles);
    // With a header, row 0 gives the titles and is left out. With 5 rows and a header, rows 1 to 4
    // give four preview rows; with 100 rows, rows 1 to 20.
    const std::size_t first = choice.header ? 1 : 0;
    const std::size_t last =
        std::min(table_.rows.size(), first + static_cast<std::size_t>(kPreviewRows));
    // An empty table, or one that holds only a header, gives zero rows instead of an unsigned
    // underflow.
    PreviewTbl->setRowCount(static_cast<int>(last > first ? last - first : 0));
    for (std::size_t r = first; r < last; ++r) {
        const QStringList& row = table_.rows[r];
        // Only the cells a row actually has are set; the rest of its preview row stays blank.
        for (int c = 0; c < row.size(); ++c)
            PreviewTbl->setItem(static_cast<int>(r - first), c,
                                new QTableWidgetItem(PreviewText(row[c])));
    }
    PreviewTbl->resizeColumnsToContents();
    // The flag is cleared first so that this final Refresh does run.
    filling_ = false;
    Refresh();
}

void TImportForm::Refresh() {
    // After the import, the shown result stays the one that was imported.
    if (filling_ || imported_) return;
    const ImportChoice choice = Choice();
    // In Replace mode an empty list is passed, so the addresses now in the list play no part in
    // the result.
    static const std::vector<Recipient> none;
    try {
        result_ = BuildImport(table_, choice, ReplaceRB->isChecked() ? none : list_);
        usable_ = true;
        ResultLbl->setText(ImportResultText(result_, false, lang_));
    } catch (const EImportError& e) {
        usable_ = false;
        result_ = ImportResult{};
        ResultLbl->setText(ImportErrorText(
            e, QString(), ImportColumnTitle(table_, choice.header, choice.addressColumn, lang_),
            lang_));
    }
    // Nothing to add: importing would change nothing, or only empty the list.
    ImportBtn->setEnabled(usable_ && !result_.recipients.empty());
    // The chosen columns stand out in the preview.
    for (int c = 0; c < PreviewTbl->columnCount(); ++c) {
        const bool used = c == choice.addressColumn ||
                          std::find(choice.nameColumns.begin(), choice.nameColumns.end(), c) !=
                              choice.nameColumns.end();
        // Header items may be missing; where present, a bold title marks a column used as the
        // address or a name.
        if (QTableWidgetItem* head = PreviewTbl->horizontalHeaderItem(c)) {
            QFont font = head->font();
            font.setBold(used);
            head->setFont(font);
        }
    }
}

void TImportForm::ImportBtnClick() {
    if (!usable_ || imported_) return;
    const bool replace = ReplaceRB->isChecked();
    // `imported_` is set before the callback runs, so any Refresh or second click reached
    // meanwhile returns at once.
    imported_ = true;
    const ImportResult result = result_;
    apply_(result.recipients, replace);
    ResultLbl->setText(ImportResultText(result, true, lang_));
    // The choice can no longer change once applied; the button that stays enabled becomes a
    // default Close.
    for (QWidget* w : std::initializer_list<QWidget*>{HeaderChB, AddressColumnCB, NameColumnCB,
                                                      NameColumn2CB, AddRB, ReplaceRB, ImportBtn})
        w->setEnabled(false);
    CancelBtn->setText(lang_(QStringLiteral("ImportCloseBtn")));
    CancelBtn->setDefault(true);
    CancelBtn->setFocus();
}

}  // namespace rozsyl
