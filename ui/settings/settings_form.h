// The pieces every settings tab is built from: a scrolling page of grouped sections, switch and picker
// rows, and the small secondary and red notes under them. Controls get object names so that the tab's
// owner (and its tests) can find them.
#pragma once

#include <QString>

#include <string_view>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLayout;
class QVBoxLayout;
class QWidget;

namespace koravo::settings_form {

// The text in the display language of this run.
QString text(std::string_view japanese);

// A page that scrolls its sections; `sections` is the layout to add them to.
QWidget* makePage(QWidget* parent, QVBoxLayout*& sections);
// A titled group (no title when empty) with a vertical layout for its rows.
QGroupBox* addSection(QVBoxLayout* sections, const QString& title, const char* objectName);
QVBoxLayout* rowsOf(QGroupBox* section);

QCheckBox* addSwitch(QLayout* rows, const QString& title, const char* objectName);
// A titled picker row; the label is the combo box's buddy.
QComboBox* addPicker(QLayout* rows, const QString& title, const char* objectName);
// Caption size, secondary colour, wrapping.
QLabel* addCaption(QLayout* rows, const QString& text, const char* objectName);
// Caption size, red, wrapping.
QLabel* addError(QLayout* rows, const char* objectName);

void styleAsCaption(QLabel* label);
void styleAsError(QLabel* label);

}  // namespace koravo::settings_form
