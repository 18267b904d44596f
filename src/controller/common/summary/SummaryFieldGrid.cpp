#include "controller/common/summary/SummaryFieldGrid.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <algorithm>

namespace {

constexpr int kHorizontalSpacing = 10;
constexpr int kMargin = 12;

}  // namespace

SummaryFieldGrid::SummaryFieldGrid(const QString& title, int pairsPerRow, QWidget* parent)
    : QGroupBox(title, parent), maxPairs_(qMax(1, pairsPerRow)), pairsPerRow_(maxPairs_) {
    relayout(pairsPerRow_);
}

QLabel* SummaryFieldGrid::addField(const QString& name, const QString& caption, int span) {
    Field field;
    field.span = qBound(1, span, maxPairs_);
    field.newRowBefore = newRowPending_;
    newRowPending_ = false;

    field.caption = new QLabel(caption, this);
    field.caption->setObjectName(name + QStringLiteral("Label"));
    // Caption and value share the row's top and each its first line's height, so their texts
    // stand on one line whatever fonts their characters come from (a bold value may be set in
    // another font than its caption, with other ascents, and centring would shift one of them).
    field.caption->setAlignment(Qt::AlignRight | Qt::AlignTop);
    field.caption->setForegroundRole(QPalette::WindowText);

    field.value = new QLabel(this);
    field.value->setObjectName(name);
    field.value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    field.value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // No fixed minimum: the label's own minimum (its whole text) keeps a date from being cut.
    // A field over several pairs (a trip description) wraps instead of widening the sheet.
    field.value->setWordWrap(field.span > 1);
    QFont font = field.value->font();
    font.setBold(true);
    field.value->setFont(font);

    place(field);
    fields_.push_back(field);
    values_.insert(name, field.value);
    captions_.insert(name, field.caption);
    return field.value;
}

void SummaryFieldGrid::newRow() {
    if (pair_ == 0) return;
    ++row_;
    pair_ = 0;
    newRowPending_ = true;
}

void SummaryFieldGrid::place(const Field& field) {
    if (field.newRowBefore && pair_ != 0) {
        ++row_;
        pair_ = 0;
    }
    const int span = qMin(field.span, pairsPerRow_);
    if (pair_ + span > pairsPerRow_) {
        ++row_;
        pair_ = 0;
    }
    grid_->addWidget(field.caption, row_, pair_ * 2, Qt::AlignTop);
    grid_->addWidget(field.value, row_, pair_ * 2 + 1, 1, span * 2 - 1, Qt::AlignTop);
    pair_ += span;
    if (pair_ >= pairsPerRow_) {
        ++row_;
        pair_ = 0;
    }
}

void SummaryFieldGrid::relayout(int pairs) {
    delete grid_;  // the fields stay: they are the box's children
    pairsPerRow_ = pairs;
    grid_ = new QGridLayout(this);
    grid_->setHorizontalSpacing(kHorizontalSpacing);
    grid_->setVerticalSpacing(8);
    grid_->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    for (int pair = 0; pair < pairsPerRow_; ++pair) {
        grid_->setColumnStretch(pair * 2, 0);
        grid_->setColumnStretch(pair * 2 + 1, 1);
    }
    row_ = 0;
    pair_ = 0;
    for (const Field& field : fields_) place(field);
}

int SummaryFieldGrid::widthFor(int pairs) const {
    pairs = qBound(1, pairs, maxPairs_);
    std::vector<int> captions(size_t(pairs), 0);
    std::vector<int> values(size_t(pairs), 0);
    int pair = 0;
    for (const Field& field : fields_) {
        if (field.newRowBefore) pair = 0;
        const int span = qMin(field.span, pairs);
        if (pair + span > pairs) pair = 0;
        auto& caption = captions[size_t(pair)];
        caption = std::max(caption, field.caption->sizeHint().width());
        // A wrapping field takes the width the others give it.
        if (span == 1) {
            auto& value = values[size_t(pair)];
            value = std::max(value, field.value->sizeHint().width());
        }
        pair = (pair + span) % pairs;
    }
    int width = 2 * kMargin + kHorizontalSpacing * (2 * pairs - 1);
    for (int p = 0; p < pairs; ++p) width += captions[size_t(p)] + values[size_t(p)];
    // The box's frame around its grid.
    return width + (QGroupBox::sizeHint().width() - grid_->sizeHint().width());
}

void SummaryFieldGrid::setAvailableWidth(int width) {
    availableWidth_ = width;
    fit();
}

void SummaryFieldGrid::fit() {
    if (availableWidth_ < 0 || fitting_) return;
    fitting_ = true;
    int pairs = maxPairs_;
    while (pairs > 1 && widthFor(pairs) > availableWidth_) --pairs;
    if (pairs != pairsPerRow_) relayout(pairs);
    fitting_ = false;
}

bool SummaryFieldGrid::event(QEvent* event) {
    const bool handled = QGroupBox::event(event);
    // A value's new text may need another number of pairs per row.
    if (event->type() == QEvent::LayoutRequest) fit();
    return handled;
}
