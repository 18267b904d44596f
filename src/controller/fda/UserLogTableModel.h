#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QString>

#include "controller/fda/AuditLogRules.h"

class QTableView;

// The list of both audit-trail views: one row per entry, the columns named by their identifiers
// ("type", "createTime", "username", "opttype", "detail"). Texts are made in data(), only for the
// cells shown, so a list of a hundred thousand entries opens at once; the date pattern and the
// operation names are taken once per setRows().
class UserLogTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column {
        TypeColumn,
        CreateTimeColumn,
        UsernameColumn,
        OpttypeColumn,
        DetailColumn,
        ColumnCount
    };
    // The image name of a "type" cell ("point-red", "point-blued", "point-blue").
    static constexpr int ImageNameRole = Qt::UserRole + 1;

    explicit UserLogTableModel(QObject* parent = nullptr);

    static QString identifier(int column);
    // The column of an identifier; -1 when there is none.
    static int column(const QString& identifier);

    // Row selection, no editing, fixed row heights and column widths: measuring the contents
    // would visit every row of a long trail.
    static void setUpTableView(QTableView* view);

    void setRows(QList<AuditRow> rows);
    const QList<AuditRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Column titles may be replaced (the views translate them in place).
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

  private:
    QPixmap image(const QString& name) const;

    QList<AuditRow> rows_;
    QList<UserLogOperation> operations_;
    QString dateTimePattern_;
    QStringList titles_;
    mutable QHash<QString, QPixmap> images_;
};
