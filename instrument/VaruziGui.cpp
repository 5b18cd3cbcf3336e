#include "instrument/Varuzi.h"

GuiDescription* Varuzi::getGuiDescription(int32_t page) {
    guiList.clear();
    return &guiList;
}
