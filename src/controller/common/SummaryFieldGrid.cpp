/*
 * Lays out caption and value label pairs in a grid, each pair taking two layout columns: the
 * caption in an even column, the value in the odd one after it. row_ and pair_ mark the next free
 * cell; addField moves them on, and newRow closes the current row. Both labels are kept by name
 * for lookup.
 */
#include "controller/common/SummaryFieldGrid.h"

#include <QGridLayout>
#include <QLabel>

SummaryFieldGrid::SummaryFieldGrid(const QString& title, int pairsPerRow, QWidget* parent)
    : QGroupBox(title, parent), pairsPerRow_(qMax(1, pairsPerRow)) {
    grid_ = new QGridLayout(this);
    grid_->setHorizontalSpacing(10);
    grid_->setVerticalSpacing(8);
    grid_->setContentsMargins(12, 12, 12, 12);
    // Caption columns keep their natural width, and value columns share all the extra width.
    for (int pair = 0; pair < pairsPerRow_; ++pair) {
        grid_->setColumnStretch(pair * 2, 0);
        grid_->setColumnStretch(pair * 2 + 1, 1);
    }
}

QLabel* SummaryFieldGrid::addField(const QString& name, const QString& caption, int span) {
    span = qBound(1, span, pairsPerRow_);
    // With 3 pairs per row, pair_ at 2 and span 2, the field needs 4 pairs, which is more than 3,
    // so it starts the next row.
    if (pair_ + span > pairsPerRow_) newRow();

    auto* captionLabel = new QLabel(caption, this);
    captionLabel->setObjectName(name + QStringLiteral("Label"));
    captionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    captionLabel->setForegroundRole(QPalette::WindowText);

    auto* value = new QLabel(this);
    value->setObjectName(name);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // No fixed minimum: the label's own minimum (its whole text) keeps a date from being cut;
    // a narrow window scrolls instead.
    value->setWordWrap(false);
    QFont font = value->font();
    font.setBold(true);
    value->setFont(font);

    grid_->addWidget(captionLabel, row_, pair_ * 2);
    // A field two pairs wide covers 3 columns: its own value column plus the next pair's caption
    // and value columns.
    grid_->addWidget(value, row_, pair_ * 2 + 1, 1, span * 2 - 1);
    pair_ += span;
    if (pair_ >= pairsPerRow_) newRow();

    // A repeated name replaces the lookup entry. The earlier labels stay in the grid but can no
    // longer be found by name.
    values_.insert(name, value);
    captions_.insert(name, captionLabel);
    return value;
}

void SummaryFieldGrid::newRow() {
    // An empty row is not skipped, so newRow never leaves a blank row.
    if (pair_ == 0) return;
    ++row_;
    pair_ = 0;
}
