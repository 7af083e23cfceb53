/*
 * Searches one table from top to bottom in both directions. A key may have several names but each
 * name has one code, so row order matters in just one direction: xkbNameForKeyCode returns the
 * first row of a code, while keyCodeForXkbName accepts any of its names.
 */
#include "platform/linux/x11/x11_key_names.h"

namespace koravo::x11 {
namespace {

// The names are string literals, so the views handed out stay valid for the life of the program.
// Codes do not run along the keyboard in order: 4 is AC06 and 5 is AC05.
struct Row {
  KeyCode code;
  std::string_view name;
};

// First row per code is the name used to post it; later rows are other names of the same key.
constexpr Row rows[] = {
    {0, "AC01"},   {1, "AC02"},   {2, "AC03"},   {3, "AC04"},   {4, "AC06"},   {5, "AC05"},   {6, "AB01"},
    {7, "AB02"},   {8, "AB03"},   {9, "AB04"},   {10, "LSGT"},  {11, "AB05"},  {12, "AD01"},  {13, "AD02"},
    {14, "AD03"},  {15, "AD04"},  {16, "AD06"},  {17, "AD05"},  {18, "AE01"},  {19, "AE02"},  {20, "AE03"},
    {21, "AE04"},  {22, "AE06"},  {23, "AE05"},  {24, "AE12"},  {25, "AE09"},  {26, "AE07"},  {27, "AE11"},
    {28, "AE08"},  {29, "AE10"},  {30, "AD12"},  {31, "AD09"},  {32, "AD07"},  {33, "AD11"},  {34, "AD08"},
    {35, "AD10"},  {36, "RTRN"},  {37, "AC09"},  {38, "AC07"},  {39, "AC11"},  {40, "AC08"},  {41, "AC10"},
    {42, "BKSL"},  {42, "AC12"},  {43, "AB08"},  {44, "AB10"},  {45, "AB06"},  {46, "AB07"},  {47, "AB09"},
    {48, "TAB"},   {49, "SPCE"},  {50, "TLDE"},  {51, "BKSP"},  {53, "ESC"},   {54, "RWIN"},  {54, "RMTA"},
    {55, "LWIN"},  {55, "LMTA"},  {56, "LFSH"},  {57, "CAPS"},  {58, "LALT"},  {59, "LCTL"},  {60, "RTSH"},
    {61, "RALT"},  {62, "RCTL"},  {65, "KPDL"},  {67, "KPMU"},  {69, "KPAD"},  {71, "NMLK"},  {75, "KPDV"},
    {76, "KPEN"},  {78, "KPSU"},  {81, "KPEQ"},  {82, "KP0"},   {83, "KP1"},   {84, "KP2"},   {85, "KP3"},
    {86, "KP4"},   {87, "KP5"},   {88, "KP6"},   {89, "KP7"},   {91, "KP8"},   {92, "KP9"},   {96, "FK05"},
    {97, "FK06"},  {98, "FK07"},  {99, "FK03"},  {100, "FK08"}, {101, "FK09"}, {103, "FK11"}, {105, "FK13"},
    {107, "FK14"}, {109, "FK10"}, {111, "FK12"}, {113, "FK15"}, {114, "INS"},  {115, "HOME"}, {116, "PGUP"},
    {117, "DELE"}, {118, "FK04"}, {119, "END"},  {120, "FK02"}, {121, "PGDN"}, {122, "FK01"}, {123, "LEFT"},
    {124, "RGHT"}, {125, "DOWN"}, {126, "UP"},
};

}  // namespace

std::optional<KeyCode> keyCodeForXkbName(std::string_view xkbName) {
  for (const auto& row : rows) {
    // Compares the whole name, case included; RWIN and RMTA both give 54.
    if (row.name == xkbName) return row.code;
  }
  return std::nullopt;
}

std::optional<std::string_view> xkbNameForKeyCode(KeyCode code) {
  for (const auto& row : rows) {
    // 54 gives RWIN, the earlier of its two rows; 52 has no row and gives nothing.
    if (row.code == code) return row.name;
  }
  return std::nullopt;
}

}  // namespace koravo::x11
