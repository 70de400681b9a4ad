-- Parameter database of one Tovo drive type and version. The build feeds this file and the
-- type's parameter files to the sqlite3 shell; the CHECK constraints reject, at build time, a
-- parameter whose default lies outside its limits (digit by digit for a hexadecimal-digit one).

CREATE TABLE MenuTable (
    ID     INTEGER PRIMARY KEY CHECK (ID BETWEEN 0 AND 126),
    IDMap  TEXT NOT NULL CHECK (length(IDMap) = 1),
    CNName TEXT NOT NULL,
    ENName TEXT NOT NULL
);

CREATE TABLE UnitTable (
    ID     INTEGER PRIMARY KEY,
    ENName TEXT NOT NULL,
    CNName TEXT NOT NULL
);

CREATE TABLE AccessTable (
    Value INTEGER PRIMARY KEY,
    Abbr  TEXT NOT NULL
);

-- Unit holds a position in the unit list; the unit IDs run 0, 1, 2 ... so that position and ID
-- agree and the foreign key guards it.
CREATE TABLE ParameterTable (
    MenuID        INTEGER NOT NULL REFERENCES MenuTable (ID),
    ParamID       INTEGER NOT NULL CHECK (ParamID BETWEEN 0 AND 255),
    CNName        TEXT NOT NULL,
    ENName        TEXT NOT NULL,
    CNDescription TEXT NOT NULL,
    ENDescription TEXT NOT NULL,
    DefaultValue  INTEGER NOT NULL,
    Minimum       INTEGER NOT NULL,
    Maximum       INTEGER NOT NULL,
    Dp            INTEGER NOT NULL CHECK (Dp BETWEEN 0 AND 9),
    frqDp         INTEGER NOT NULL DEFAULT 0 CHECK (frqDp IN (0, 1)),
    AccDecDp      INTEGER NOT NULL DEFAULT 0 CHECK (AccDecDp IN (0, 1)),
    Signed        INTEGER NOT NULL DEFAULT 0 CHECK (Signed IN (0, 1)),
    Access        INTEGER NOT NULL REFERENCES AccessTable (Value),
    MultiLimit    INTEGER NOT NULL DEFAULT 0 CHECK (MultiLimit IN (0, 1)),
    Unit          INTEGER NOT NULL REFERENCES UnitTable (ID),
    PRIMARY KEY (MenuID, ParamID),
    -- The decimal-place modifiers switch frequencies from 2 to 1 and times from 1 to 2 places.
    CHECK (frqDp = 0 OR Dp = 2),
    CHECK (AccDecDp = 0 OR Dp = 1),
    CHECK (frqDp = 0 OR AccDecDp = 0),
    -- A register holds 16 bits, read as signed or unsigned.
    CHECK (Signed = 1 OR (Minimum >= 0 AND Maximum <= 65535)),
    CHECK (Signed = 0 OR (Minimum >= -32768 AND Maximum <= 32767)),
    CHECK (MultiLimit = 1 OR (Minimum <= DefaultValue AND DefaultValue <= Maximum)),
    CHECK (MultiLimit = 0 OR (Signed = 0 AND Dp = 0 AND
        (DefaultValue & 15) BETWEEN (Minimum & 15) AND (Maximum & 15) AND
        ((DefaultValue >> 4) & 15) BETWEEN ((Minimum >> 4) & 15) AND ((Maximum >> 4) & 15) AND
        ((DefaultValue >> 8) & 15) BETWEEN ((Minimum >> 8) & 15) AND ((Maximum >> 8) & 15) AND
        ((DefaultValue >> 12) & 15) BETWEEN ((Minimum >> 12) & 15) AND ((Maximum >> 12) & 15)))
);

-- Which drive the database fits: the registers through which a drive reports its product number
-- and its firmware, and the raw values (Minimum..Maximum; several rows of a role are alternatives)
-- this database serves. Optional: a database without the table is read as before and its fit is
-- not checked. Every row of a role names the same register.
CREATE TABLE IdentityTable (
    Role    TEXT NOT NULL CHECK (Role IN ('product', 'firmware')),
    MenuID  INTEGER NOT NULL,
    ParamID INTEGER NOT NULL,
    Minimum INTEGER NOT NULL CHECK (Minimum BETWEEN 0 AND 65535),
    Maximum INTEGER NOT NULL CHECK (Maximum BETWEEN 0 AND 65535),
    CHECK (Minimum <= Maximum),
    FOREIGN KEY (MenuID, ParamID) REFERENCES ParameterTable (MenuID, ParamID)
);

-- The named values of a parameter whose value is a choice (e.g. 2: AI1). Optional: a database
-- without the table shows and takes bare numbers. A list need not cover every value within the
-- limits; the reader rejects a value outside them.
CREATE TABLE ChoiceTable (
    MenuID  INTEGER NOT NULL,
    ParamID INTEGER NOT NULL,
    Value   INTEGER NOT NULL,
    ENName  TEXT NOT NULL CHECK (ENName <> ''),
    CNName  TEXT NOT NULL CHECK (CNName <> ''),
    PRIMARY KEY (MenuID, ParamID, Value),
    FOREIGN KEY (MenuID, ParamID) REFERENCES ParameterTable (MenuID, ParamID) ON DELETE CASCADE
);

INSERT INTO UnitTable (ID, ENName, CNName) VALUES
    (0, '', '无'),
    (1, 'Hz', '赫兹'),
    (2, 's', '秒'),
    (3, '%', '百分比'),
    (4, 'A', '安培'),
    (5, 'V', '伏特'),
    (6, 'kW', '千瓦'),
    (7, 'rpm', '转每分'),
    (8, 'ms', '毫秒'),
    (9, 'min', '分钟'),
    (10, 'h', '小时'),
    (11, '°C', '摄氏度'),
    (12, 'kHz', '千赫兹'),
    (13, 'mH', '毫亨'),
    (14, 'Ω', '欧姆'),
    (15, 'kWh', '千瓦时'),
    (16, 'Hz/s', '赫兹每秒');

INSERT INTO AccessTable (Value, Abbr) VALUES
    (0, 'RW'),
    (1, 'STOP'),
    (2, 'RO');

-- The parameter files insert through this view: flags as letters (f frequency decimal places,
-- a acc/dec time decimal places, s signed, h hexadecimal digits) and the unit by its label.
CREATE TEMP VIEW Param AS
SELECT 0 AS MenuID, 0 AS ParamID, '' AS ENName, '' AS CNName, '' AS ENDescription, '' AS CNDescription,
       0 AS DefaultValue, 0 AS Minimum, 0 AS Maximum, 0 AS Dp, '' AS Flags, 0 AS Access, '' AS Unit
WHERE 0;

CREATE TEMP TRIGGER Param_insert INSTEAD OF INSERT ON Param
BEGIN
    SELECT RAISE(ABORT, 'Param: unknown flag letter') WHERE NEW.Flags GLOB '*[^fash]*';
    SELECT RAISE(ABORT, 'Param: unknown unit label')
    WHERE NOT EXISTS (SELECT 1 FROM UnitTable WHERE ENName = NEW.Unit);
    INSERT INTO ParameterTable (MenuID, ParamID, CNName, ENName, CNDescription, ENDescription, DefaultValue,
                                Minimum, Maximum, Dp, frqDp, AccDecDp, Signed, Access, MultiLimit, Unit)
    VALUES (NEW.MenuID, NEW.ParamID, NEW.CNName, NEW.ENName, NEW.CNDescription, NEW.ENDescription,
            NEW.DefaultValue, NEW.Minimum, NEW.Maximum, NEW.Dp,
            instr(NEW.Flags, 'f') > 0, instr(NEW.Flags, 'a') > 0, instr(NEW.Flags, 's') > 0,
            NEW.Access, instr(NEW.Flags, 'h') > 0,
            (SELECT ID FROM UnitTable WHERE ENName = NEW.Unit));
END;
