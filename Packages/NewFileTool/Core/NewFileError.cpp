/*
 * Turns each NewFileError into the localized title and sentence of its alert. Each function
 * switches on the error and returns at once for the cases that have their own text; the cases that
 * only break out fall to one shared text after the switch, which also answers any value outside
 * the listed cases.
 */
#include "NewFileTool/Core/NewFileError.h"

#include "NewFileTool/Core/NewFileTexts.h"

namespace NewFileErrorText {

namespace {}  // namespace

// Only noAccess gets a title of its own; the other four cases take the shared title below.
std::string title(NewFileError error) {
    switch (error) {
        case NewFileError::noAccess:
            return NewFileTexts::localized("No access to this folder");
        case NewFileError::unknownKind:
        case NewFileError::notAFolder:
        case NewFileError::couldNotWrite:
        case NewFileError::noFreeName:
            break;
    }
    return NewFileTexts::localized("The file could not be created");
}

std::string sentence(NewFileError error) {
    switch (error) {
        case NewFileError::notAFolder:
            return NewFileTexts::localized("The folder could not be found. It may have been moved or removed.");
        case NewFileError::noAccess:
            return NewFileTexts::localized(
                "Pellomar Kit may only work in folders you gave access to. Add this folder, its disk or your home "
                "folder, then try again.");
        case NewFileError::noFreeName:
            return NewFileTexts::localized(
                "Every name for this kind of file, up to number 9999, is taken in this folder. Rename or remove some of "
                "those files, or choose another folder.");
        // unknownKind and couldNotWrite end with the sentence about not being able to write in the
        // folder.
        case NewFileError::unknownKind:
        case NewFileError::couldNotWrite:
            break;
    }
    return NewFileTexts::localized(
        "Pellomar Kit could not write in this folder. Check that you are allowed to add files there, or try another "
        "folder.");
}

}  // namespace NewFileErrorText
