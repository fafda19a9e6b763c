#pragma once

class PosFloorDialog {
public:
    // Raised while the floor dialog is shown; the shell's back keys do nothing then.
    static bool isOpen;
};
