#pragma once
// Input rules of text and combo boxes, installed one call per rule on any box. Each rule
// acts on what the user types or on the focus; text set by the program is never changed
// or cut by them.
//
//   selectAllOnFocus  a box that gets the focus selects its whole text (by a click too)
//   upperAsTyped      a typed letter becomes its capital (accented letters and ñ too)
//   upperOnLeave      a box that loses the focus turns its whole text to capitals
//   dropBlanksOnLeave a box that loses the focus loses every blank of its text
//   refuseTyped       typed characters that a test refuses are not typed
//   noTyping          a pick-list combo box whose text nothing but a choice changes: no
//                     typed character, Backspace or Delete, no cut or paste (by key or by
//                     the context menu), no drop and no input method; its item changes only
//                     by choosing one (mouse or arrow keys)
//   noTypedCharacters a combo box that refuses every typed character, Backspace and control
//                     characters included, but whose text the Delete key, a cut or a paste
//                     may still change (the printer settings' boxes, which may be emptied)
//   matchOnLeave      a combo box that loses the focus is matched with its items by one of
//                     the matching policies below
//   digitsOnly        only "0" to "9" (and any characters given besides, "*" for a number
//                     box) and Backspace are typed; a paste, a drop or an input method's
//                     text is judged as its characters typed (pastedtext.h)
//   emptyOnTypedSelection  a digit or Backspace typed while any text is selected empties
//                     the whole box first, so it replaces the whole text (a digits box)
//   limitTyping       typing stops at a number of characters
//
// Matching policies of combo boxes that take typed text (one per box, chosen when the
// rule is installed; the box keeps it, so the save matches again with the same policy):
//
//   ExactOrFirst       the first item whose trimmed text equals the trimmed text, else the
//                      first item (the agency editor's boxes)
//   ExactOrEmpty       the first item whose trimmed text equals the trimmed text, else the
//                      box is emptied (printer settings, payment mode of the parameter editor)
//   FirstThreeOrEmpty  the first item whose first three characters equal the text's first
//                      three, letter case included; with no match (fewer than three typed
//                      characters never match) the box is emptied: the rule of most windows
//
// A save runs `matchItem` (or `matchedText`) on each such box just before it reads it, so a
// text still being typed is matched, and a text that matches no item is never sent.
//
// Combo boxes are made pick lists first (editable, no insertion, no completion) with
// makePickList. Keys that type nothing (arrows, Enter, Escape, Tab) always pass.

#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QLineEdit;
class QWidget;

namespace core {

enum class MatchPolicy { ExactOrFirst, ExactOrEmpty, FirstThreeOrEmpty };

// The index of the item that `text` matches under `policy`: -1 when none does (for
// ExactOrFirst only when there are no items).
int matchIndex(const QStringList& items, const QString& text, MatchPolicy policy);

void makePickList(QComboBox* box);

// Each takes a QLineEdit or an editable QComboBox unless it says otherwise.
void selectAllOnFocus(QWidget* box);
void upperAsTyped(QWidget* box);
void upperOnLeave(QWidget* box);
void dropBlanksOnLeave(QWidget* box);
void refuseTyped(QWidget* box, std::function<bool(QChar)> refused);
void noTyping(QComboBox* box);
void noTypedCharacters(QComboBox* box);
// `settled` runs after the match with the matched index (-1: none, the box was emptied).
void matchOnLeave(QComboBox* box, MatchPolicy policy, std::function<void(int)> settled = {});
// The agency editor's policy, ExactOrFirst.
void matchOnLeave(QComboBox* box, std::function<void(int)> settled = {});
void digitsOnly(QWidget* box, const QString& alsoTyped = QString());
void emptyOnTypedSelection(QWidget* box);
void limitTyping(QWidget* box, int maxChars);

// The matching of matchOnLeave on its own (an accepting button runs it before reading the
// boxes), by the policy the box was given (ExactOrFirst when it has none): selects and shows
// the matched item and returns its index; with no match it empties the box and returns -1
// (ExactOrEmpty leaves the box's current index on its last item, as the printer settings
// read it).
int matchItem(QComboBox* box);
int matchItem(QComboBox* box, MatchPolicy policy);
// Matches again and returns the matched item's text: what a save sends ("" for no match).
QString matchedText(QComboBox* box);

} // namespace core
