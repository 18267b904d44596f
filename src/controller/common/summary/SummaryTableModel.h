#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <vector>

class QTableView;

// The table of the several-logger summary sheets: a first column "xh" of row labels and one
// column per logger, identified by the logger's column key, titled with its model name. Cells
// are read-only texts.
class SummaryTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // The identifier of the label column.
    static QString labelColumn() { return QStringLiteral("xh"); }
    // Width of a logger column.
    static constexpr int kColumnWidth = 200;

    explicit SummaryTableModel(QObject* parent = nullptr);

    void setLabels(const QStringList& labels);
    void setLabelTitle(const QString& title);
    const QStringList& labels() const { return labels_; }

    // Logger columns (the label column is not one of them).
    int loggerColumnCount() const { return int(columns_.size()); }
    bool hasColumn(const QString& identifier) const;
    // Appends a column, or replaces the title and texts of the column with that identifier.
    void setColumn(const QString& identifier, const QString& title, const QStringList& texts);
    // Removes every logger column.
    void removeLoggerColumns();
    // Removes the logger columns whose identifier is not in `keep`.
    void retainColumns(const QStringList& keep);
    // The identifier of a table column (0 is "xh"), "" out of range.
    QString columnIdentifier(int column) const;
    // The texts of a logger column, empty when there is none.
    QStringList columnTexts(const QString& identifier) const;
    // The text at a row of a column by identifier ("xh" gives the label); "" when missing.
    QString text(int row, const QString& identifier) const;

    // Sizes and aligns the view's columns: the label column to its content, logger columns
    // 200 wide with centred headers.
    static void layoutColumns(QTableView* view);
    // A read-only table view over `model`, named "tableView", as both sheets show it.
    static QTableView* createView(SummaryTableModel* model, QWidget* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    struct Column {
        QString identifier;
        QString title;
        QStringList texts;
    };
    int indexOf(const QString& identifier) const;

    QStringList labels_;
    QString labelTitle_;
    std::vector<Column> columns_;
};
