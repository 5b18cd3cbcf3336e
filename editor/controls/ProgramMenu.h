#pragma once
// The program controls of the header: the program menu, its programs filed by
// category, and the program name field with the program's place in the bank
// and a mark once the program was edited.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/controls/ParameterControls.h"

/// The program menu. Its entries are the programs ("01  Name"), the current
/// entry the current program; the popup shows "Init", the categories (each a
/// menu of its own, opened in place, whose first entry leads back) and the
/// user's program files under "User". Without categories it shows the
/// programs themselves, then Init and User.
class ProgramMenu : public ParameterMenu {
public:
    /// What the last popup chose: a program (the current entry), the init
    /// program or one of the user's files.
    enum class Pick { program, init, userFile };

    ProgramMenu(EditorHost* host, const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                int32_t style);

    void takeFocus(CDrawContext* context = nullptr) override;
    /// The last pick, and back to "program" (what a plain current entry means).
    Pick takePick(std::string& file);

    static constexpr const char* kInitEntry = "Init";
    static constexpr const char* kUserEntry = "User";
    /// Marks an entry that opens a menu of its own; begins an entry leading back.
    static constexpr const char* kOpensMark = "  >";
    static constexpr const char* kBackMark = "< ";

private:
    /// Runs one popup of `entries` where the menu opens; the index chosen or -1.
    int32_t run(const std::vector<std::string>& entries, int32_t checked);
    void choose(Pick pick, int32_t program, const std::string& file);

    Pick pick_ = Pick::program;
    std::string pickedFile_;
};

/// The program name field: the name, a "*" after it once the program was
/// edited, and "03/64" (its place in the bank) at its right end. Editing
/// shows the plain name.
class ProgramNameField : public ParameterTextEdit {
public:
    ProgramNameField(EditorHost* host, const CRect& size, CControlListener* listener, int32_t tag, const char* text,
                     CBitmap* background);

    void setMarks(bool edited, int32_t program, int32_t count);
    bool isEdited() const { return edited_; }
    const std::string& getPlace() const { return place_; }
    void draw(CDrawContext* context) override;

protected:
    CRect textArea() const override;
    /// A name that does not fit beside the place is drawn smaller first.
    bool shrinksText() const override { return !isEditing(); }

private:
    bool edited_ = false;
    std::string place_;
};
