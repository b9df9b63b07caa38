// Tab between the form's boxes.
#pragma once

// Tab: to the next box in reading order. On the same line, blanks up to
// it; on a later line, the line is finished as Enter finishes it and the
// rest waits for the next lines. True when the line has been finished.
bool GoToNextField();
// At the start of a line, the rest of a Tab to a later line: an empty line
// while that line is still ahead (true: this line is done), else the blanks
// up to the box.
bool ContinueTab();
