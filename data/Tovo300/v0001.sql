-- Tovo300 database version 1: the Tovo200 version 3 set for the larger frame, with a fault history
-- of five faults and a torque control menu.

-- Defaults that differ for the larger frame: (menu, parameter, default).
WITH frame(menu, param, value) AS (VALUES
    (0, 17, 150),   -- drive rated power 15.0 kW
    (0, 18, 320),   -- drive rated current 32.0 A
    (0, 19, 100),   -- software version 1.00
    (3, 1, 150),    -- motor rated power 15.0 kW
    (3, 3, 300),    -- motor rated current 30.0 A
    (3, 5, 1470),   -- motor rated speed
    (3, 11, 98),    -- no-load current 9.8 A
    (13, 9, 300),   -- product number
    (16, 1, 300))   -- model code
UPDATE ParameterTable
SET DefaultValue = (SELECT value FROM frame WHERE menu = MenuID AND param = ParamID)
WHERE (MenuID, ParamID) IN (SELECT menu, param FROM frame);

-- FE Fault History: the fault code of the last five faults, then everything the drive recorded at
-- each of them.
DELETE FROM ParameterTable WHERE MenuID = 14;

INSERT INTO fault_field VALUES
    (8, 'output voltage', '输出电压', 'Output voltage at the {}.', '{}时的输出电压。', 0, 2000, 0, '', 'V'),
    (9, 'output torque', '输出转矩', 'Output torque at the {}, in percent of the motor rated torque.', '{}时的输出转矩，相对电机额定转矩的百分比。', -2000, 2000, 1, 's', '%'),
    (10, 'motor speed', '电机转速', 'Motor speed at the {}.', '{}时的电机转速。', 0, 65000, 0, '', 'rpm'),
    (11, 'heat sink temperature', '散热器温度', 'Heat sink temperature at the {}.', '{}时的散热器温度。', -40, 150, 0, 's', '°C'),
    (12, 'set frequency', '设定频率', 'Set frequency at the {}.', '{}时的设定频率。', 0, 60000, 2, 'f', 'Hz'),
    (13, 'AI1 voltage', 'AI1电压', 'Voltage at AI1 at the {}.', '{}时的AI1电压。', 0, 1000, 2, '', 'V'),
    (14, 'AI2 voltage', 'AI2电压', 'Voltage at AI2 at the {}.', '{}时的AI2电压。', 0, 1000, 2, '', 'V'),
    (15, 'PID setpoint', 'PID给定', 'PID setpoint at the {}.', '{}时的PID给定值。', 0, 1000, 1, '', '%'),
    (16, 'PID feedback', 'PID反馈', 'PID feedback at the {}.', '{}时的PID反馈值。', 0, 1000, 1, '', '%'),
    (17, 'output power', '输出功率', 'Output power at the {}.', '{}时的输出功率。', 0, 32767, 1, '', 'kW'),
    (18, 'motor temperature', '电机温度', 'Motor temperature at the {}.', '{}时的电机温度。', -40, 250, 0, 's', '°C'),
    (19, 'fault subcode', '故障子码', 'Detail code of the {}.', '{}的详细代码。', 0, 65535, 0, '', ''),
    (20, 'warning code', '警告代码', 'Warning present at the {}.', '{}时存在的警告代码。', 0, 65535, 0, '', ''),
    (21, 'pulse input frequency', '脉冲输入频率', 'Frequency at the pulse input at the {}.', '{}时的脉冲输入频率。', 0, 10000, 2, '', 'kHz'),
    (22, 'ramp time in use', '当前加减速时间', 'Acceleration or deceleration time in use at the {}.', '{}时正在使用的加减速时间。', 0, 65000, 1, 'a', 's'),
    (23, 'communication errors', '通讯错误次数', 'Count of communication errors before the {}.', '{}前的通讯错误次数。', 0, 65535, 0, '', '');

UPDATE fault_layout SET coded = 5, detailed = 5, fields = 24;
INSERT INTO Param SELECT * FROM fault_history;

-- FH Torque Control
INSERT INTO MenuTable (ID, IDMap, CNName, ENName) VALUES (17, 'H', '转矩控制', 'Torque Control');

INSERT INTO Param VALUES
(17, 0, 'Speed/torque control', '速度/转矩控制方式',
 '0: speed control; 1: torque control. Needs vector control (F0.00 = 1 or 2).',
 '0：速度控制；1：转矩控制。需在矢量控制方式下使用（F0.00为1或2）。',
 0, 0, 1, 0, '', 1, ''),
(17, 1, 'Torque setting source', '转矩设定源',
 '0: digital setting (FH.02); 1: AI1; 2: AI2; 3: pulse input; 4: communication; 5: larger of AI1 and AI2.',
 '0：数字设定（FH.02）；1：AI1；2：AI2；3：脉冲输入；4：通讯给定；5：MAX(AI1,AI2)。',
 0, 0, 5, 0, '', 1, ''),
(17, 2, 'Torque setting', '转矩数字设定',
 'Torque in percent of the motor rated torque; a negative setting drives in reverse.',
 '转矩设定值，相对电机额定转矩的百分比；负值为反向转矩。',
 1000, -2000, 2000, 1, 's', 0, '%'),
(17, 3, 'Torque filter time', '转矩控制滤波时间',
 'Filter of the torque setting.',
 '转矩设定值的滤波时间。',
 0, 0, 10000, 3, '', 0, 's'),
(17, 4, 'Forward speed limit', '转矩控制正向最大频率',
 'Highest forward frequency under torque control.',
 '转矩控制时的正向最大频率。',
 5000, 0, 60000, 2, 'f', 0, 'Hz'),
(17, 5, 'Reverse speed limit', '转矩控制反向最大频率',
 'Highest reverse frequency under torque control.',
 '转矩控制时的反向最大频率。',
 5000, 0, 60000, 2, 'f', 0, 'Hz'),
(17, 6, 'Torque acceleration time', '转矩控制加速时间',
 'Time for the torque to rise from 0 to 100%.',
 '转矩从0上升到100%所需的时间。',
 0, 0, 65000, 1, 'a', 0, 's'),
(17, 7, 'Torque deceleration time', '转矩控制减速时间',
 'Time for the torque to fall from 100% to 0.',
 '转矩从100%下降到0所需的时间。',
 0, 0, 65000, 1, 'a', 0, 's'),
(17, 8, 'Static friction compensation', '静摩擦转矩补偿',
 'Extra torque at standstill to overcome static friction.',
 '静止时附加的转矩，用于克服静摩擦。',
 0, 0, 1000, 1, '', 0, '%'),
(17, 9, 'Friction compensation frequency', '静摩擦补偿频率',
 'Below this frequency the static friction compensation applies.',
 '低于此频率时施加静摩擦转矩补偿。',
 100, 0, 1000, 2, 'f', 0, 'Hz');

-- Identity: product 300, firmware 1.00.
UPDATE IdentityTable SET Minimum = 300, Maximum = 300 WHERE Role = 'product';
UPDATE IdentityTable SET Minimum = 100, Maximum = 100 WHERE Role = 'firmware';
