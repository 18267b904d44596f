#pragma once

#include <QGroupBox>
#include <QHash>
#include <QString>

class QGridLayout;
class QLabel;

// A titled box of captioned value fields laid out in a grid, a fixed number of pairs per row:
// the building block of the single-logger summary sheets. Each value field is a selectable
// label whose object name is the field's name, so the sheet (and a test) finds it by name.
// Colours come from the palette, so the box follows the light and dark appearance.
class SummaryFieldGrid : public QGroupBox {
    Q_OBJECT
  public:
    SummaryFieldGrid(const QString& title, int pairsPerRow, QWidget* parent = nullptr);

    // Adds a caption and its value field in the next free cell; `span` pairs wide.
    QLabel* addField(const QString& name, const QString& caption, int span = 1);
    // Starts a new row even when the current one has free cells.
    void newRow();

    // The value field and the caption of a field by name, or null.
    QLabel* valueField(const QString& name) const { return values_.value(name); }
    QLabel* captionField(const QString& name) const { return captions_.value(name); }

  private:
    QGridLayout* grid_ = nullptr;
    int pairsPerRow_ = 1;
    int row_ = 0;
    int pair_ = 0;
    QHash<QString, QLabel*> values_;
    QHash<QString, QLabel*> captions_;
};
