#pragma once

#include <QGroupBox>
#include <QHash>
#include <QString>
#include <vector>

class QGridLayout;
class QLabel;

// A titled box of captioned value fields laid out in a grid of up to a fixed number of pairs
// per row: the building block of the single-logger summary sheets. Each value field is a
// selectable label whose object name is the field's name, so the sheet (and a test) finds it by
// name. Colours come from the palette, so the box follows the light and dark appearance.
//
// Given the width it may take (setAvailableWidth), the grid puts fewer pairs on a row when its
// fields would not fit side by side (a large font, a long translation, a narrow window), so
// the sheet never needs to be scrolled sideways.
class SummaryFieldGrid : public QGroupBox {
    Q_OBJECT
  public:
    SummaryFieldGrid(const QString& title, int pairsPerRow, QWidget* parent = nullptr);

    // Adds a caption and its value field in the next free cell; `span` pairs wide. A field
    // wider than one pair wraps its text.
    QLabel* addField(const QString& name, const QString& caption, int span = 1);
    // Starts a new row even when the current one has free cells.
    void newRow();

    // The value field and the caption of a field by name, or null.
    QLabel* valueField(const QString& name) const { return values_.value(name); }
    QLabel* captionField(const QString& name) const { return captions_.value(name); }

    // The width the box may take; the pairs per row follow it (and the texts shown).
    void setAvailableWidth(int width);
    int pairsPerRow() const { return pairsPerRow_; }
    // The width the box needs with `pairs` pairs per row for the texts it shows now.
    int widthFor(int pairs) const;

  protected:
    bool event(QEvent* event) override;

  private:
    struct Field {
        QLabel* caption = nullptr;
        QLabel* value = nullptr;
        int span = 1;
        bool newRowBefore = false;
    };
    void place(const Field& field);
    void relayout(int pairs);
    void fit();

    QGridLayout* grid_ = nullptr;
    int maxPairs_ = 1;
    int pairsPerRow_ = 1;
    int row_ = 0;
    int pair_ = 0;
    bool newRowPending_ = false;
    int availableWidth_ = -1;
    bool fitting_ = false;
    std::vector<Field> fields_;
    QHash<QString, QLabel*> values_;
    QHash<QString, QLabel*> captions_;
};
