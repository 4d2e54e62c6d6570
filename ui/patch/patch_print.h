// Printing the patch: the pane's picture (palette strip, editing area and
// modules) as large as the page allows, keeping its proportions.
#pragma once

class PatchView;
class QPrinter;

void PrintPatchPicture(PatchView& view, QPrinter* printer);
