-- Tovo200 database version 3: firmware 1.10 adds master/slave communication and motor stall
-- protection.

UPDATE ParameterTable SET DefaultValue = 110 WHERE MenuID = 0 AND ParamID = 19;
UPDATE IdentityTable SET Minimum = 110, Maximum = 110 WHERE Role = 'firmware';

INSERT INTO Param VALUES
(11, 9, 'Master/slave mode', '主从选择',
 '0: the drive is a Modbus slave; 1: the drive is the master and sends to the other drives.',
 '0：变频器为Modbus从机；1：变频器为主机，向其他变频器发送数据。',
 0, 0, 1, 0, '', 1, ''),
(11, 10, 'Master sends', '主机发送数据',
 '0: running frequency; 1: set frequency; 2: output torque; 3: torque setting.',
 '0：运行频率；1：设定频率；2：输出转矩；3：转矩设定。',
 0, 0, 3, 0, '', 0, ''),
(12, 23, 'Motor stall protection', '电机堵转保护',
 '0: off; 1: the drive trips when the motor stays blocked at the current limit.',
 '0：无效；1：电机在限流状态下持续堵转时报故障。',
 0, 0, 1, 0, '', 0, ''),
(12, 24, 'Stall detection time', '堵转检测时间',
 'Time the motor must stay blocked before the stall fault.',
 '电机持续堵转此时间后报堵转故障。',
 50, 1, 600, 1, '', 0, 's');
