#pragma once
// The automatic runs for a file named on the command line.

class frmMain;

// Asks in frmDnDST how to split the file on the command line, then drives the
// wizard: mode 1 splits to floppy-sized pieces beside the file and ends the
// program; mode 2 splits directly to disks and stays on the Done page; mode 3
// leaves the wizard on the piece-size page. A failure that no step reports
// itself is shown here, and the program ends.
void RunLaunchBranch(frmMain& main);
