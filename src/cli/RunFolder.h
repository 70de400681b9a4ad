#pragma once

#include <QString>

// Where tovoctl finds the parameter databases (DBFiles/), the settings file and the catalogue:
// the first of the working directory, the folder of the executable (a build's run folder) and the
// installed data folder beside it that holds a DBFiles folder. The working directory alone when
// none does, so that messages name the place a user would look first.
class CRunFolder
{
public:
    static QString locate(const QString &working_dir, const QString &executable_dir);
};
