// The side panel diagrams of the FM algorithms: operators as numbered boxes, the modulation paths
// downwards, the feedback loops and the output; and those of the drums, with the chip channel and
// operator each plays on.
#include <iterator>
#include <string>

#include "screen/screenArt.h"
#include "editors/instrumentEditor.h"
#include "editors/instrumentItems.h"

namespace {

constexpr int diagramRows = 15;  // panel rows 1-15 inside the frame

// The inside of each frame, 14 cells wide.
constexpr const char* diagrams[7][diagramRows] = {
    {"", "", "      ┌─┐", "     ┌┴┐│", "     │2├┘", "     └┬┘", "     ┌┴┐", "     │1│",
     "     └┬┘", "      │", "      ▼", "     OUT", "", "", ""},
    {"", "", "         ┌─┐", "  ┌─┐    ┌┴┐│", "  │1│    │2├┘", "  └┬┘    └┬┘",
     "   └──┬──┘", "      │", "      ▼", "     OUT", "", "", "", "", ""},
    {"      ┌─┐", "     ┌┴┐│", "     │4├┘", "     └┬┘", "     ┌┴┐", "     │3│", "     └┬┘",
     "     ┌┴┐", "     │2│", "     └┬┘", "     ┌┴┐", "     │1│", "     └┬┘", "      ▼",
     "     OUT"},
    {"", "  ┌─┐", "  │3│", "  └┬┘", "  ┌┴┐", "  │2│", "  └┬┘     ┌─┐", "  ┌┴┐    ┌┴┐│",
     "  │1│    │4├┘", "  └┬┘    └┬┘", "   └──┬───┘", "      │", "      ▼", "     OUT", ""},
    {"", "", "   ┌─┐    ┌─┐", "  ┌┴┐│   ┌┴┐│", "  │2├┘   │4├┘", "  └┬┘    └┬┘",
     "  ┌┴┐    ┌┴┐", "  │1│    │3│", "  └┬┘    └┬┘", "   └──┬───┘", "      │", "      ▼",
     "     OUT", "", ""},
    {"", "", "  ┌─┐", " ┌┴┐│", " │2├┘", " └┬┘      ┌─┐", " ┌┴┐ ┌─┐ ┌┴┐│", " │1│ │3│ │4├┘",
     " └┬┘ └┬┘ └┬┘", "  └───┼───┘", "      │", "      ▼", "     OUT", "", ""},
    {"", "", "", "    ┌─┐    ┌─┐", "┌─┐┌┴┐│┌─┐┌┴┐│", "│1││2├┘│3││4├┘", "└┬┘└┬┘ └┬┘└┬┘",
     " └──┴─┬─┴──┘", "      │", "      ▼", "     OUT", "", "", "", ""},
};

// Index 0: the bass drum on algorithm 1, its operator 1 alone; 1-5 the drums by kind, the bass
// drum on algorithm 0 (2 modulates 1, with the feedback loop).
constexpr const char* drumDiagrams[drumKindCount + 1][diagramRows] = {
    {" Bass drum", "", "", "", "     ┌─┐", "     │1│", "     └┬┘", "      │", "      ▼", "     OUT",
     "", " plays on chip", " channel 7", "", ""},
    {" Bass drum", "", "      ┌─┐", "     ┌┴┐│", "     │2├┘", "     └┬┘", "     ┌┴┐", "     │1│",
     "     └┬┘", "      ▼", "     OUT", " plays on chip", " channel 7", "", ""},
    {" Snare drum", "", "", "", "     ┌─┐", "     │1│", "     └┬┘", "      │", "      ▼",
     "     OUT", "", " plays on chip", " channel 8's", " operator 2", ""},
    {" Tom", "", "", "", "     ┌─┐", "     │1│", "     └┬┘", "      │", "      ▼", "     OUT", "",
     " plays on chip", " channel 9's", " operator 1", ""},
    {" Top cymbal", "", "", "", "     ┌─┐", "     │1│", "     └┬┘", "      │", "      ▼",
     "     OUT", "", " plays on chip", " channel 9's", " operator 2", ""},
    {" Hi-hat", "", "", "", "     ┌─┐", "     │1│", "     └┬┘", "      │", "      ▼", "     OUT",
     "", " plays on chip", " channel 8's", " operator 1", ""},
};

constexpr ColourKey panelKeys[] = {
    {'g', 0x70},  // black on grey
    {'f', 0x7F},  // white on grey: the frame
};

// A framed diagram under its heading: "[0]" for an algorithm, "[SD]" for a drum.
void paintDiagram(SidePanel& panel, const std::string& heading,
                  const char* const (&diagram)[diagramRows]) {
  std::string text[sidePanelHeight];
  const char* rows[sidePanelHeight];
  const char* colours[sidePanelHeight];
  const size_t left = heading.size() > 3 ? 4 : 5;
  std::string top = "┌";
  for (size_t i = 0; i < left; ++i) top += "─";
  top += heading;
  for (size_t i = left + heading.size(); i < 14; ++i) top += "─";
  text[0] = top + "┐";
  for (int row = 1; row <= diagramRows; ++row) {
    // Padded to 14 cells by counting code points, then closed by the frame.
    std::string inside = diagram[row - 1];
    int cells = 0;
    for (unsigned char c : inside) cells += (c & 0xC0) != 0x80;
    inside.append(static_cast<size_t>(14 - cells), ' ');
    text[row] = "│" + inside + "│";
  }
  text[16] = "└──────────────┘";
  text[17] = "";
  for (int row = 0; row < sidePanelHeight; ++row) {
    rows[row] = text[row].c_str();
    colours[row] = row == 0 || row == 16 ? "f" : row == 17 ? "g" : "fggggggggggggggf";
  }
  paintPicture(panel.cells, sidePanelWidth, sidePanelHeight, rows, colours, panelKeys,
               static_cast<int>(std::size(panelKeys)));
}

}  // namespace

void buildAlgorithmPanels() {
  if (instrumentEditing.algorithmPanelsPainted) return;
  for (int algorithm = 0; algorithm < 7; ++algorithm) {
    paintDiagram(instrumentEditing.algorithmPanels[algorithm], "[" + std::to_string(algorithm) + "]",
                 diagrams[algorithm]);
  }
  for (int index = 0; index <= drumKindCount; ++index) {
    const int drum = index == 0 ? drumBass : index;
    paintDiagram(instrumentEditing.drumPanels[index], "[" + std::string(drumCode(drum)) + "]",
                 drumDiagrams[index]);
  }
  instrumentEditing.algorithmPanelsPainted = true;
}

const SidePanel& algorithmPanel(int algorithm) {
  return algorithm < 7 ? instrumentEditing.algorithmPanels[algorithm] : sidePanels.logoPanel;
}

const SidePanel& drumPanel(int drum, int algorithm) {
  if (drum == drumBass && algorithm == 1) return instrumentEditing.drumPanels[0];
  return instrumentEditing.drumPanels[isDrumKind(drum) ? drum : drumBass];
}
